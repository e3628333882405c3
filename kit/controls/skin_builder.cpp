/*
 * Turns skin XML into control trees in two stages. tinyxml2 parses the bytes and the elements are
 * copied into plain SkinNodes, so the XML document can be dropped at once. The nodes are then
 * built recursively: each element name goes first to the kit's factory table and then to the
 * caller's callback. The new control receives its attributes before its children are built, and
 * only Box-derived controls take children. A window skin applies the root's attributes to the
 * window and returns the first child that builds.
 */
#include "kit/controls/skin_builder.h"

#include <tinyxml2.h>

#include <functional>
#include <map>

#include "kit/controls/box.h"
#include "kit/controls/control.h"
#include "kit/controls/label.h"
#include "kit/controls/option.h"
#include "kit/controls/progress.h"
#include "kit/controls/rich_edit.h"
#include "kit/controls/window.h"

namespace ui {

namespace {

// Only element children are copied, so text and comments between elements are dropped; attributes
// keep their document order.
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
  // Entities are decoded and whitespace inside attributes and text is kept as written.
  tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (doc.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS) return std::nullopt;
  const tinyxml2::XMLElement* root = doc.RootElement();
  // A document that parses but has no root element counts as broken too.
  if (root == nullptr) return std::nullopt;
  return ConvertElement(root);
}

std::unique_ptr<Control> CreateKitControl(const std::string& element) {
  using Factory = std::function<std::unique_ptr<Control>()>;
  // The table is built once, on the first call; element names must match exactly, including case.
  static const std::map<std::string, Factory> factories = {
      {"Control", [] { return std::make_unique<Control>(); }},
      {"Label", [] { return std::make_unique<Label>(); }},
      {"Button", [] { return std::make_unique<Button>(); }},
      {"Option", [] { return std::make_unique<Option>(); }},
      {"CheckBox", [] { return std::make_unique<CheckBox>(); }},
      {"Progress", [] { return std::make_unique<Progress>(); }},
      {"RichEdit", [] { return std::make_unique<RichEdit>(); }},
      {"Box", [] { return std::make_unique<Box>(); }},
      {"HBox", [] { return std::make_unique<HBox>(); }},
      {"VBox", [] { return std::make_unique<VBox>(); }},
      {"TabBox", [] { return std::make_unique<TabBox>(); }},
      {"ListBox", [] { return std::make_unique<ListBox>(); }},
      {"VListBox", [] { return std::make_unique<VListBox>(); }},
      {"HListBox", [] { return std::make_unique<HListBox>(); }},
      {"ListContainerElement", [] { return std::make_unique<ListContainerElement>(); }},
  };
  auto it = factories.find(element);
  return it == factories.end() ? nullptr : it->second();
}

std::unique_ptr<Control> BuildControl(const SkinNode& node, const CreateControlCallback& createControl) {
  std::unique_ptr<Control> control = CreateKitControl(node.element);
  // Kit elements are made first, so the callback cannot replace a kit control; it is asked only
  // about names the kit lacks.
  if (!control && createControl) control = createControl(node.element);
  if (!control) return nullptr;
  // Attributes come before the children, so a box is configured before anything is added to it.
  control->ApplyAttributeList(node.attributes);
  // Children of an element that is not a Box are ignored along with their subtrees.
  if (auto* box = dynamic_cast<Box*>(control.get())) BuildChildren(node, box, createControl);
  return control;
}

void BuildChildren(const SkinNode& node, Box* box, const CreateControlCallback& createControl) {
  for (const SkinNode& child : node.children) {
    // A child nobody can make is skipped and its siblings still build.
    if (auto built = BuildControl(child, createControl)) box->Add(std::move(built));
  }
}

std::unique_ptr<Control> BuildWindowSkin(const SkinNode& root, Window* window,
                                         const CreateControlCallback& createControl) {
  if (root.element != "Window") return nullptr;
  // Window attributes are applied before any content is built.
  for (const auto& [name, value] : root.attributes) window->SetWindowAttribute(name, value);
  for (const SkinNode& child : root.children) {
    // Children that cannot be built are skipped; the first one that builds becomes the content,
    // and later siblings are ignored.
    if (auto built = BuildControl(child, createControl)) return built;
  }
  return nullptr;
}

}  // namespace ui
