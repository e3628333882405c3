// Skin XML read into nodes: the element names and their attributes in
// document order. A skin is parsed once, then built or looked up as often
// as needed.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// Attributes in document order, as written in a skin or a class.
using AttributeList = std::vector<std::pair<std::string, std::string>>;

struct SkinNode {
  std::string element;
  AttributeList attributes;
  std::vector<SkinNode> children;
};

// The root element of skin bytes (comments are skipped undecoded, so a
// comment in another encoding loads); nullopt when the XML is broken.
std::optional<SkinNode> ParseSkinXml(const std::string& bytes);

}  // namespace ui
