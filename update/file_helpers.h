// File removal for the update states.
#pragma once

#include <string>

// Removes a file; false when it is still there afterwards.
bool RemoveFile(const std::string& path);
