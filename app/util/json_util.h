// JSON text: parsing, the member search, the writer's one layout and the
// string-list files ("cef_update.txt", "font_update.txt").
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

// Parses with the reader's default settings (text after a complete document
// is accepted). False for the empty text, a syntax error or a document the
// reader refuses (too deep); value is then untouched.
bool ParseJson(const std::string& text, Json::Value& value, std::string* errors = nullptr);

// Depth-first search of an object's members in ascending byte order of their
// names: a member named key whose value is not null matches; arrays are
// searched element by element (only objects can match there); objects are
// not entered. False (out untouched) when nothing matches. out may be value.
bool FindJsonMember(const Json::Value& value, const std::string& key, Json::Value& out);

// The text of a document as every file of the launcher has it: one tab per
// level, members sorted by name, characters outside ASCII as \u escapes.
std::string WriteJsonText(const Json::Value& value);

// Appends the string elements of the file's array to list (other elements
// are skipped). False when the file cannot be read or parsed or its root is
// not an array.
bool ReadJsonStringList(const std::string& path, std::vector<std::string>& list);
// Writes list as a JSON array of strings, atomically; false when not written.
bool WriteJsonStringList(const std::string& path, const std::vector<std::string>& list);
