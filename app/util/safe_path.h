// The one check for relative paths that come from outside (a version-map key,
// a name in a pending-update list, an image name from a skin or
// configuration) before anything is written, copied, created or deleted by
// them.
#pragma once

#include <string_view>

// True when path is not empty, not absolute, holds no drive or ":", no NUL
// or control character, and no empty, "." or ".." segment when split on "/"
// and "\", and is well-formed UTF-8: the launcher's JSON files write text
// outside ASCII as \u escapes, so a name of other bytes would come back from
// a pending list as another name.
bool IsSafeRelativePath(std::string_view path);
