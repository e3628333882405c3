// Text values of the machine registry store.
#pragma once

#include <string>

// Makes the value name under key (or, when key cannot be opened, under
// fallback) hold value. 0: it already did, nothing written; 1: written;
// -1: no key could be opened for writing or the write failed. Reading and
// writing each try key first and fallback second.
int EnsureRegString(const std::string& key, const std::string& fallback, const std::string& name,
                    const std::string& value);
