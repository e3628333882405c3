// The directory service's answer, read as each track reads it; the game
// map a "CDN" text carries is read as the game track reads it.
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "update/directory_answer.h"
#include "update/version_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string answer = fuzz_support::InputText(data, size);

  LauncherDirectory launcher;
  ReadLauncherDirectory(answer, launcher);

  GameDirectory game;
  std::string error;
  if (ReadGameDirectory(answer, game, error) == GameDirectoryResult::kRead && game.cdn) {
    VersionMap remote;
    ParseVersionMap(*game.cdn, remote, error);
  }
  return 0;
}
