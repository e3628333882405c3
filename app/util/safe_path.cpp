/*
 * Checks a relative path byte by byte: control characters, DEL and ':' reject it, bytes from 0x80
 * up must start a well-formed UTF-8 sequence, and each '/' or '\' ends a segment that must not be
 * empty, "." or "..".
 */
#include "app/util/safe_path.h"

namespace {

// Length of the well-formed UTF-8 sequence at text[at] (no overlong forms,
// no surrogates, nothing above U+10FFFF), or 0.
size_t Utf8SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xbf;  // bounds of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    // Lead E0 with a second byte below A0 would be an overlong form, and lead ED with one above 9F
    // would encode a surrogate; F0 and F4 bound four-byte forms the same way.
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  // Rejects a sequence cut off by the end of the text; at is always inside text, so the
  // subtraction cannot wrap.
  if (text.size() - at < length) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
  return length;
}

}  // namespace

bool IsSafeRelativePath(std::string_view path) {
  if (path.empty()) return false;
  size_t start = 0;
  // i runs one past the end so the last segment is checked too: for "a/b" the segment "a" is
  // checked at i=1 and "b" at i=3.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size()) {
      unsigned char c = static_cast<unsigned char>(path[i]);
      if (c < 0x20 || c == 0x7f || c == ':') return false;
      if (c >= 0x80) {
        const size_t length = Utf8SequenceLength(path, i);
        if (length == 0) return false;
        // Skips the continuation bytes; the loop's ++i then lands on the byte after the sequence.
        i += length - 1;
        continue;
      }
      if (c != '/' && c != '\\') continue;
    }
    std::string_view segment = path.substr(start, i - start);
    // A leading separator, as in an absolute path, or a doubled one gives an empty segment here
    // and rejects the path.
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = i + 1;
  }
  return true;
}
