// The publisher's activity page, shown in the launcher's main window: a
// page in Vietnamese with a picture and a link that asks for a new window.
#pragma once

#include <cstdint>
#include <string>

namespace publisher {

class Publisher;

// Where the link of the page leads (it opens in the desktop's browser).
inline constexpr const char* kActivityLinkUrl = "https://vandrel.example/su-kien/mua-he";
// The page's background and the link's colour, for pixel checks.
inline constexpr uint32_t kActivityBackground = 0xff1e5aa8u;
inline constexpr uint32_t kActivityLinkColour = 0xfff0c020u;
// The link's box inside the page (left, top, width, height in CSS pixels).
inline constexpr int kActivityLinkBox[4] = {20, 200, 450, 80};

// Serves the page at "/activity" and its picture at "/activity/banner.svg".
void PublishActivityPage(Publisher& server);

}  // namespace publisher
