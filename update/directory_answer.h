// The directory service's answers, read from their text: the launcher
// track's content servers and activity page (inside the "Others" text) and
// the game track's content servers and published game map ("CDN").
#pragma once

#include <optional>
#include <string>
#include <vector>

struct LauncherDirectory {
  std::vector<std::string> downloadUrls;
  std::optional<std::string> activityAddr;  // "ActivityAddr" when it is a text
};

// False when the answer is not JSON, its "Others" is not a text holding
// JSON, or that holds no usable "DlcAddr".
bool ReadLauncherDirectory(const std::string& answer, LauncherDirectory& directory);

struct GameDirectory {
  std::vector<std::string> downloadUrls;
  std::optional<std::string> cdn;  // the published map's text when "CDN" is a text
};

enum class GameDirectoryResult { kRead, kNotJson, kNoDlcAddr };

// parseError receives the JSON reader's messages when the answer is not JSON.
GameDirectoryResult ReadGameDirectory(const std::string& answer, GameDirectory& directory,
                                      std::string& parseError);
