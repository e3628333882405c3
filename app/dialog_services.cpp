// Placeholder bodies until the dialog services land.
#include "app/launcher_data.h"

void LauncherData::SetDialogFactories(MsgBoxFactory msgBox, OptionsBoxFactory optionsBox) {
  msgBoxFactory_.Set(std::move(msgBox));
  optionsBoxFactory_.Set(std::move(optionsBox));
}
void LauncherData::ShowMsgBox(const std::string&, const std::string&, const std::string&,
                              const std::string&, MsgBoxResult) {}
void LauncherData::ShowOptionsBox(const std::string&, std::vector<std::string>, MsgBoxResult) {}
