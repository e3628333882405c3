/*
 * Parses skin XML bytes with tinyxml2 and copies the root element into a tree of SkinNode values
 * holding each element's name, its attributes in document order and its child elements. Text
 * between elements is not copied, since only child elements are visited.
 */
#include "kit/skin/skin_xml.h"

#include <tinyxml2.h>

namespace ui {

namespace {

// Recurses once per level of nesting.
SkinNode ConvertElement(const tinyxml2::XMLElement* element) {
  SkinNode node;
  node.element = element->Name();
  for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
    node.attributes.emplace_back(a->Name(), a->Value());
  }
  for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    node.children.push_back(ConvertElement(child));
  }
  return node;
}

}  // namespace

std::optional<SkinNode> ParseSkinXml(const std::string& bytes) {
  tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (doc.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS) return std::nullopt;
  const tinyxml2::XMLElement* root = doc.RootElement();
  if (root == nullptr) return std::nullopt;
  return ConvertElement(root);
}

}  // namespace ui
