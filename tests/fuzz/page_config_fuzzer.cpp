// "common_config.json", the page configuration, read from the resource
// folder the way the launcher reads it from its skin archive.
#include <string>

#include "app/launcher_data.h"
#include "kit/skin/global_manager.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ui::GlobalManager::CloseResZip();
  ui::GlobalManager::SetDiskRootForTesting(fuzz_support::Scratch().path());
  LauncherData::GetInstance().setting.Update([](LauncherSetting& s) { s.languageCode = "vi"; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Scratch().Write(ui::GlobalManager::GetResourcePath() + "common_config.json",
                                fuzz_support::InputText(data, size));
  LauncherData& launcher = LauncherData::GetInstance();
  launcher.LoadCommonConfig();
  // Every link image kept resolves inside the resource root.
  const std::string folder = ui::GlobalManager::GetResourcePath() + "main/";
  for (const LinkItem& link : launcher.jumpLinks.Get()) {
    FUZZ_CHECK(ui::GlobalManager::ResolveResourcePath(folder, link.normalImage).has_value());
    FUZZ_CHECK(ui::GlobalManager::ResolveResourcePath(folder, link.hotImage).has_value());
  }
  return 0;
}
