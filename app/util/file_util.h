// Working folders, path texts and whole-file access.
//
// One path family: UTF-8 texts with "/" separators. A "\" that arrives from
// outside counts as a separator wherever a path is split or normalised. The
// launcher's folder is the current directory, so "./save" is beside the
// executable.
#pragma once

#include <atomic>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "platform/files.h"

// The working folders, each built once: "./save", "./update", "./exception".
// None of them is created here.
const std::string& GetSaveDir();
const std::string& GetUpdateDir();
const std::string& GetExceptionDir();
// The launcher's folder followed by "/ZVK", no trailing separator.
const std::string& GetDefaultGameDir();

// "\" to "/", and a trailing "/" added. The empty text stands for the
// current folder and gives "./" (never "/", which would be the root).
std::string NormalizeDirPathA(const std::string& path);
// "\" to "/"; withTrailingSeparator as NormalizeDirPathA, else every trailing
// separator removed (a text of separators only gives the empty text).
std::string NormalizeDirPath(const std::string& path, bool withTrailingSeparator);
// Splits at the last separator. False (outputs untouched) when the path is
// empty or has no separator after its first character.
bool SplitPathA(const std::string& path, std::string& folder, std::string& name);

// Appends every file below root to files, as the normalised root followed by
// the path below it: a folder's own files first (by name), then its
// subfolders. Folders named in excluded are skipped at every depth; links to
// folders are never entered. Returns the size of files including what it
// held before, or -1 (files untouched) when root cannot be listed. A set
// stop flag ends the walk between two folders, the list then incomplete.
int32_t ListFilesRecursive(const std::string& root, std::vector<std::string>& files,
                           const std::vector<std::string>& excluded,
                           const std::atomic<bool>* stop = nullptr);

// Every byte of the file; false (data untouched) when it cannot be opened or
// read, or is a folder.
bool ReadWholeFile(const std::string& path, std::string& data);
// Empties data and reads the stream to its end; false on a read error.
bool ReadStream(std::istream& stream, std::string& data);
// Replaces the file with exactly these bytes, atomically (the one writer of
// settings, lists and maps; text files are written the same way). False when
// the file could not be written; the old file is then unchanged.
bool WriteBinaryFile(const std::string& path, const std::string& data);

// Creates every missing level of the folder ("./" itself is never tried).
// False for the empty text or when the folder does not exist afterwards.
bool CreateDirectories(const std::string& path);
bool IsDirectory(const std::string& path);
// Whether the game can be written into the folder: it exists or can be
// created, and takes a file. Nothing is left behind when it cannot.
bool CanWriteInFolder(const std::string& path);
// CanWriteInFolder, telling also whether a program placed in the folder
// could be run there (the game executable): kRunsNoFiles for a folder that
// takes the game's files and could never start it.
platform::FolderUse CheckGameFolder(const std::string& path, bool runFiles);

// Size and space available to the user of the file system that holds path
// (relative to the launcher's folder when not absolute), also when path does
// not exist yet. False (outputs untouched) for an empty or network ("\\")
// path or when the query fails.
bool GetDiskFreeBytes(const std::string& path, uint64_t& total, uint64_t& available);
