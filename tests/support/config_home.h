// Points XDG_CONFIG_HOME at a fresh temporary folder (the registry store and
// the autostart entry live there), and XDG_DATA_HOME at a folder inside it
// when it is unset (the entry's icon), and takes them away again, with any
// injected registry failure.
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
  bool ownsDataHome_ = false;
};

}  // namespace test_support
