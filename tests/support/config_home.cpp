#include "tests/support/config_home.h"

#include <cstdlib>

#include "platform/registry.h"

namespace test_support {

ScopedConfigHome::ScopedConfigHome() {
  setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
  // The auto-start entry's icon goes below the data folder: keep it in the
  // test's folder too, unless the test chose one already.
  if (getenv("XDG_DATA_HOME") == nullptr) {
    setenv("XDG_DATA_HOME", (folder_.path() + "/data").c_str(), 1);
    ownsDataHome_ = true;
  }
}

ScopedConfigHome::~ScopedConfigHome() {
  platform::SetRegistryOpenFailureForTesting({});
  unsetenv("XDG_CONFIG_HOME");
  if (ownsDataHome_) unsetenv("XDG_DATA_HOME");
}

}  // namespace test_support
