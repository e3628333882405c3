#include "tests/support/config_home.h"

#include <cstdlib>

#include "platform/registry.h"

namespace test_support {

ScopedConfigHome::ScopedConfigHome() { setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1); }

ScopedConfigHome::~ScopedConfigHome() {
  platform::SetRegistryOpenFailureForTesting({});
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace test_support
