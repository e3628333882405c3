// File and JSON helpers the update engine uses until the shared utilities
// provide them; same shapes, so moving over is a rename.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

namespace update_detail {

// Reads every byte of path; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes);
// Replaces path atomically with exactly these bytes (temporary file in the
// same folder, flushed, renamed over). False when nothing was written.
bool WriteFileAtomic(const std::string& path, const std::string& bytes);
// jsoncpp's default reader; never throws. False for an empty text or any
// reader error (error then holds the reader's messages).
bool ParseJson(const std::string& text, Json::Value& root, std::string& error);
// Depth-first member search: members in name order, arrays entered (only
// their object elements can match), nested objects not entered; a null
// match does not count. out may be value itself.
bool FindJsonMember(const Json::Value& value, const std::string& key, Json::Value& out);
// Appends every regular file below root (own files first, then subfolders),
// skipping folders whose name is in excluded at any depth and never
// following a symbolic link to a folder. Paths are root + "/" + relative.
// -1 when root cannot be listed.
int ListFilesRecursive(const std::string& root, std::vector<std::string>& out,
                       const std::vector<std::string>& excluded);
// A folder text with "\" as "/" and exactly one trailing "/" ("" stays "").
std::string NormalizeDirPath(const std::string& path);
// True when path names a file that can be opened for reading.
bool CanOpenForReading(const std::string& path);

}  // namespace update_detail
