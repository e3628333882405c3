// Language files: one entry per line, "key=text". A line is cut at every
// "=", each piece is trimmed, empty pieces are dropped, and only a line left
// with exactly two pieces is an entry; a key holding ";" is a comment.
#include <map>

#include "kit/skin/global_manager.h"

namespace ui {

namespace {

std::map<std::string, std::string>& Table() {
  static std::map<std::string, std::string> table;
  return table;
}

// Blanks and characters below code 30 go at either end.
std::string Trim(const std::string& s) {
  auto strip = [](unsigned char c) { return c == ' ' || c < 30; };
  size_t b = 0;
  size_t e = s.size();
  while (b < e && strip(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && strip(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string DecodeEscapes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'r')) {
      out.push_back(text[i + 1] == 'n' ? '\n' : '\r');
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> ParseLanguageLine(const std::string& line) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    const size_t eq = line.find('=', start);
    std::string piece = Trim(line.substr(start, eq == std::string::npos ? std::string::npos : eq - start));
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (eq == std::string::npos) break;
    start = eq + 1;
  }
  if (pieces.size() != 2 || pieces[0].find(';') != std::string::npos) return std::nullopt;
  return std::make_pair(pieces[0], DecodeEscapes(pieces[1]));
}

std::string FillPlaceholder(const std::string& text, const std::string& value) {
  const size_t ls = text.find("%ls");
  const size_t s = text.find("%s");
  const size_t at = std::min(ls, s);
  if (at == std::string::npos) return text;
  const size_t length = at == ls ? 3 : 2;
  return text.substr(0, at) + value + text.substr(at + length);
}

void MultiLanguage::LoadFromText(const std::string& bytes) {
  auto& table = Table();
  table.clear();
  size_t start = 0;
  // A byte-order mark would otherwise become part of the first key.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
  while (start <= bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    if (auto entry = ParseLanguageLine(bytes.substr(start, end - start))) {
      table[entry->first] = std::move(entry->second);
    }
    start = end + 1;
  }
}

bool MultiLanguage::LoadFromResource(const std::string& resourcePath) {
  std::string bytes;
  const bool found = GlobalManager::GetResourceData(resourcePath, &bytes);
  LoadFromText(found ? bytes : std::string());
  return found;
}

void MultiLanguage::Clear() { Table().clear(); }

std::string MultiLanguage::GetStringViaID(const std::string& id) {
  auto it = Table().find(id);
  return it == Table().end() ? std::string() : it->second;
}

}  // namespace ui
