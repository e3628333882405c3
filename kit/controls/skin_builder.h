// Skin XML to control trees. A skin is parsed into SkinNodes once (the
// element names and attributes in document order), then built as often as
// needed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/skin/global_manager.h"

namespace ui {

class Box;
class Control;
class Window;

struct SkinNode {
  std::string element;
  AttributeList attributes;
  std::vector<SkinNode> children;
};

// The root element of skin bytes (comments are skipped undecoded, so a
// comment in another encoding loads); nullopt when the XML is broken.
std::optional<SkinNode> ParseSkinXml(const std::string& bytes);

// A control of the kit for an element name, or null for elements the kit
// does not know.
std::unique_ptr<Control> CreateKitControl(const std::string& element);

// Builds node and its subtree: the kit's controls first, then createControl
// for unknown elements; an element nobody makes is skipped with its subtree.
// Attributes are applied in document order ("class" where it stands).
std::unique_ptr<Control> BuildControl(const SkinNode& node, const CreateControlCallback& createControl);

// Builds the children of node into box.
void BuildChildren(const SkinNode& node, Box* box, const CreateControlCallback& createControl);

// A window skin: the root's attributes go to window, its first element
// child becomes the content; null when the root is not "Window" or has no
// control.
std::unique_ptr<Control> BuildWindowSkin(const SkinNode& root, Window* window,
                                         const CreateControlCallback& createControl);

}  // namespace ui
