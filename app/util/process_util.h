// Starting another program without waiting for it.
#pragma once

#include <string>
#include <vector>

// Starts executable with arguments, each one argv element (no shell, no
// line to split, so a path with blanks stays one argument), in
// workingFolder (the current folder when empty). A relative executable is
// taken from the current folder, never searched in PATH. An empty
// executable does nothing. Whether the program started is not reported.
void RunProcess(const std::string& executable, const std::vector<std::string>& arguments,
                const std::string& workingFolder);
