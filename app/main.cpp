// Process entry of the launcher.
#include <string>
#include <vector>

#include "app/launcher_main.h"

int main(int argc, char** argv) {
  // The higher layers install their hooks here as they land.
  LauncherHooks hooks;
  return LauncherMain(std::vector<std::string>(argv, argv + argc), hooks);
}
