// What the fuzz targets share: the input as text, a scratch folder for the
// readers that take a path, and a check that ends the run as a crash (so
// the fuzzer keeps the input) when a reader breaks a promise of its header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/temp_folder.h"

namespace fuzz_support {

inline std::string InputText(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A folder of this process's own, removed when it exits normally.
inline const test_support::TempFolder& Scratch() {
  static const test_support::TempFolder folder;
  return folder;
}

[[noreturn]] inline void Fail(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace fuzz_support

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzz_support::Fail(#condition, __FILE__, __LINE__))
