// Process entry of the launcher: the hooks are wired, then the application
// core's entry runs the command-line modes or the launcher.
#include <string>
#include <vector>

#include "app/launcher_main.h"
#include "main/wiring.h"

int main(int argc, char** argv) {
  const LauncherHooks hooks = MakeLauncherHooks();
  InstallSettingsHooks();
  return LauncherMain(std::vector<std::string>(argv, argv + argc), hooks);
}
