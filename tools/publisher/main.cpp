// Runs the local publisher until interrupted: one command for the demo.
//   publisher [--http-port N] [--https-port N] [--game DIR] [--launcher DIR]
//             [--version TEXT] [--advertise http|https] [--request-log FILE]
//             [--stall PATH]... [--delay PATH:MS]... [--write-timeout SECONDS]
//             [--no-ranges] [--no-hold]
// Prints the base URLs, the certificate-authority file, the directory-service
// base URL and the tracking URL. The directory answer names the content
// servers by the scheme given with --advertise (https by default); a
// launcher that does not trust the publisher's own authority uses http.
// --request-log appends "<method> <path>" to FILE for every request.
// --stall makes every answer for PATH ("/game/big.bin") send its first
// 64 KiB and then nothing more until the publisher stops: a server that
// stops answering halfway. --delay starts every answer for PATH MS
// milliseconds late ("/activity:15000": a page that arrives after the
// launcher's first question). --write-timeout gives a client that reads
// nothing for a while longer than 5 s before its connection is dropped.
// Range requests are answered (206) as nginx answers them; --no-ranges
// answers every request with the whole file. An answer's connection is kept
// until the reader has taken all of it, as long as it keeps reading;
// --no-hold drops it the write time-out after the answer was written, taken
// or not (a server that closes at once, on a system that gives up on it).
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tools/publisher/activity_page.h"
#include "tools/publisher/publisher.h"

int main(int argc, char** argv) {
  publisher::Options options;
  std::string gameFolder;
  std::string launcherFolder;
  std::string version = "1.0.0";
  std::string advertise = "https";
  std::vector<std::string> stalledPaths;
  std::vector<std::pair<std::string, int>> delayedPaths;
  for (int i = 1; i < argc;) {
    const std::string flag = argv[i++];
    if (flag == "--no-ranges") {
      options.answerRanges = false;
      continue;
    }
    if (flag == "--no-hold") {
      options.holdUntilTaken = false;
      continue;
    }
    if (i >= argc) {
      std::cerr << "option " << flag << " needs a value\n";
      return 2;
    }
    const std::string value = argv[i++];
    if (flag == "--http-port") {
      options.httpPort = std::atoi(value.c_str());
    } else if (flag == "--https-port") {
      options.httpsPort = std::atoi(value.c_str());
    } else if (flag == "--game") {
      gameFolder = value;
    } else if (flag == "--launcher") {
      launcherFolder = value;
    } else if (flag == "--version") {
      version = value;
    } else if (flag == "--advertise" && (value == "http" || value == "https")) {
      advertise = value;
    } else if (flag == "--request-log") {
      options.requestLog = value;
    } else if (flag == "--stall") {
      stalledPaths.push_back(value);
    } else if (const size_t colon = value.rfind(':'); flag == "--delay" && colon != std::string::npos) {
      delayedPaths.emplace_back(value.substr(0, colon), std::atoi(value.c_str() + colon + 1));
    } else if (flag == "--write-timeout") {
      options.writeTimeoutSeconds = std::atoi(value.c_str());
    } else {
      std::cerr << "unknown option " << flag << "\n";
      return 2;
    }
  }

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the server threads inherit it

  publisher::Publisher server(options);
  if (!server.Start()) {
    std::cerr << "publisher: could not start the servers\n";
    return 1;
  }
  const std::string base = advertise == "http" ? server.HttpUrl() : server.HttpsUrl();
  if (!gameFolder.empty()) server.PublishFolder("/game/", gameFolder, version);
  if (!launcherFolder.empty()) {
    server.PublishFolder("/launcher/", launcherFolder, version, "launcher_version_map.txt");
  }
  for (const std::string& path : stalledPaths) {
    publisher::Fault stall;
    stall.stallAfterBytes = 64 << 10;
    stall.stallMs = std::numeric_limits<int>::max();
    server.SetFault(path, stall);
  }
  for (const auto& [path, ms] : delayedPaths) {
    publisher::Fault late;
    late.delayMs = ms;
    server.SetFault(path, late);
  }
  publisher::DirectoryConfig directory;
  directory.launcherDlcAddr = {base + "launcher/"};
  // The page is served over http as well, so a web view that trusts only
  // the system's authorities shows it.
  publisher::PublishActivityPage(server);
  directory.activityAddr = base + "activity?page=main";
  directory.gameDlcAddr = {base + "game/"};
  server.SetDirectory(directory);

  std::cout << "http:      " << server.HttpUrl() << "\n"
            << "https:     " << base << "\n"
            << "ca file:   " << server.CaFile() << "\n"
            << "directory: " << base << " (get/urls)\n"
            << "tracking:  " << base << "track/json_track?token=local\n"
            << "Ctrl+C stops it." << std::endl;
  int received = 0;
  sigwait(&signals, &received);
  server.Stop();
  return 0;
}
