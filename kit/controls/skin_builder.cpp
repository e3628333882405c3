#include "kit/controls/skin_builder.h"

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

std::unique_ptr<Control> CreateKitControl(const std::string& element) {
  using Factory = std::function<std::unique_ptr<Control>()>;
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
  if (!control && createControl) control = createControl(node.element);
  if (!control) return nullptr;
  control->ApplyAttributeList(node.attributes);
  if (auto* box = dynamic_cast<Box*>(control.get())) BuildChildren(node, box, createControl);
  return control;
}

void BuildChildren(const SkinNode& node, Box* box, const CreateControlCallback& createControl) {
  for (const SkinNode& child : node.children) {
    if (auto built = BuildControl(child, createControl)) box->Add(std::move(built));
  }
}

std::unique_ptr<Control> BuildWindowSkin(const SkinNode& root, Window* window,
                                         const CreateControlCallback& createControl) {
  if (root.element != "Window") return nullptr;
  for (const auto& [name, value] : root.attributes) window->SetWindowAttribute(name, value);
  for (const SkinNode& child : root.children) {
    if (auto built = BuildControl(child, createControl)) return built;
  }
  return nullptr;
}

// GlobalManager's building of item skins and its repaint after a reload live
// here, above the controls and windows they use; the skin's state keeps the
// reading and the cache.

namespace {

bool FillBoxFrom(const SkinNode& root, Box* box, const CreateControlCallback& createControl) {
  if (root.element != "Window") return false;
  const SkinNode* item = root.children.empty() ? nullptr : &root.children.front();
  if (item == nullptr) return false;
  box->ApplyAttributeList(item->attributes);
  BuildChildren(*item, box, createControl);
  return true;
}

}  // namespace

bool GlobalManager::FillBox(Box* box, const std::string& xmlPath, CreateControlCallback createControl) {
  if (box == nullptr) return false;
  std::string resolved;
  auto root = LoadItemSkin(xmlPath, &resolved);
  if (!root || !FillBoxFrom(*root, box, createControl ? createControl : DefaultCreateControl())) {
    ReportError("Duilib", "Failed to load xml file " + resolved);
    return false;
  }
  return true;
}

bool GlobalManager::FillBoxWithCache(Box* box, const std::string& xmlPath, CreateControlCallback createControl) {
  if (box == nullptr) return false;
  std::string resolved;
  const SkinNode* root = CachedItemSkin(xmlPath, &resolved);
  if (root == nullptr) {
    ReportError("Duilib", "Failed to load xml file " + resolved);
    return false;
  }
  return FillBoxFrom(*root, box, createControl ? createControl : DefaultCreateControl());
}

void GlobalManager::ReloadSkin(const std::string& resourcePath, std::function<void()> callback) {
  ReloadStyles(resourcePath);
  for (Window* window : Windows()) {
    window->NeedLayout();
    window->Invalidate();
  }
  if (callback) callback();
}

}  // namespace ui
