/*
 * Builds the activity page's HTML and its SVG picture from the header's constants, and gives both
 * to the publisher to serve. The page's background, link colour and link box come from those
 * constants, so pixel checks and the drawn page agree.
 */
#include "tools/publisher/activity_page.h"

#include <cstdio>

#include "tools/publisher/publisher.h"

namespace publisher {

namespace {

// Drops the alpha byte: 0xff1e5aa8 gives "#1e5aa8". The buffer holds the seven characters plus the
// terminator.
std::string CssColour(uint32_t argb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", argb & 0xffffffu);
  return text;
}

std::string PageHtml() {
  const std::string link = kActivityLinkUrl;
  // The raw strings are spliced with the constants. The link box sets the link's absolute position
  // and size: left 20, top 200, 450 wide, 80 high.
  return R"(<!DOCTYPE html>
<html lang="vi"><head><meta charset="utf-8"><title>Sự kiện Vandrel</title>
<style>
html, body { margin: 0; height: 100%; overflow: hidden; background: )" +
         CssColour(kActivityBackground) + R"(; color: #ffffff; font-family: sans-serif; }
h1 { margin: 12px 20px 4px; font-size: 22px; }
p { margin: 0 170px 0 20px; font-size: 14px; }
img { position: absolute; left: 340px; top: 12px; width: 130px; height: 80px; }
a#event { position: absolute; left: )" +
         std::to_string(kActivityLinkBox[0]) + "px; top: " + std::to_string(kActivityLinkBox[1]) +
         "px; width: " + std::to_string(kActivityLinkBox[2]) + "px; height: " + std::to_string(kActivityLinkBox[3]) +
         R"(px; display: block; background: )" + CssColour(kActivityLinkColour) +
         R"(; color: #202020; text-align: center; line-height: 80px; font-size: 18px; text-decoration: none; }
</style></head>
<body>
<h1>Sự kiện mùa hè</h1>
<p>Đăng nhập mỗi ngày để nhận quà. Chúc các bạn chơi game vui vẻ!</p>
<img src="/activity/banner.svg" alt="Biểu ngữ">
<a id="event" href=")" + link + R"(" target="_blank">Xem chi tiết sự kiện</a>
</body></html>
)";
}

// The SVG is 130 by 80, the size the page's style gives its img.
std::string BannerSvg() {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" width="130" height="80" viewBox="0 0 130 80">
<rect width="130" height="80" rx="8" fill="#ffffff"/>
<circle cx="40" cy="40" r="24" fill="#f0c020"/>
<rect x="74" y="20" width="40" height="40" fill="#c03030"/>
</svg>
)";
}

}  // namespace

void PublishActivityPage(Publisher& server) {
  server.AddPage("/activity", PageHtml(), "text/html; charset=utf-8");
  server.AddPage("/activity/banner.svg", BannerSvg(), "image/svg+xml");
}

}  // namespace publisher
