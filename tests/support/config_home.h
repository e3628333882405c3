// Points XDG_CONFIG_HOME at a fresh temporary folder (the registry store and
// the autostart entry live there) and takes it away again, with any injected
// registry failure.
#pragma once

#include <string>

#include "tests/support/temp_folder.h"

namespace test_support {

class ScopedConfigHome {
 public:
  ScopedConfigHome();
  ~ScopedConfigHome();
  ScopedConfigHome(const ScopedConfigHome&) = delete;
  ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;

  const std::string& path() const { return folder_.path(); }

 private:
  TempFolder folder_;
};

}  // namespace test_support
