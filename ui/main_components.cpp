/*
 * Wires the main window's list items once their skins are filled: each finds its named children,
 * binds mouse handlers through weak events, and keeps a page key that a click hands to
 * LauncherData::OpenPage. News pages append entries at the end and trim the oldest, so only the
 * newest few remain.
 */
#include "ui/main_components.h"

#include "app/launcher_data.h"
#include "kit/skin/global_manager.h"

namespace MainComponents {

void ScrollPage::InitPage(const std::string& image, const std::string& key) {
  image_ = FindSubControl("bk_image");
  if (image_ != nullptr) {
    image_->AttachButtonDown(ui::WeakEvent(*this, [this](const ui::EventArgs& event) { return OnClickImage(event); }));
    image_->SetUTF8BkImage(image);
  }
  // The key is stored even when the skin has no "bk_image"; with no picture there is no handler,
  // so nothing opens it.
  key_ = key;
}

void ScrollPage::Clear() {
  image_ = nullptr;
  key_.clear();
}

bool ScrollPage::OnClickImage(const ui::EventArgs&) {
  LauncherData::GetInstance().OpenPage(key_);
  return false;
}

void TabLabel::InitLabel() {
  name_ = dynamic_cast<ui::Label*>(FindSubControl("tab_name"));
  line_ = FindSubControl("tab_line");
  AttachMouseEnter(ui::WeakEvent(*this, [this](const ui::EventArgs& event) { return OnMouseEnter(event); }));
  AttachMouseLeave(ui::WeakEvent(*this, [this](const ui::EventArgs& event) { return OnMouseLeave(event); }));
}

bool TabLabel::OnMouseEnter(const ui::EventArgs&) {
  if (name_ != nullptr) {
    name_->SetState(ui::ControlState::kHot);
    name_->Invalidate();
  }
  return false;
}

bool TabLabel::OnMouseLeave(const ui::EventArgs&) {
  // On leave, only a label that is not selected drops back to normal, so the selected tab keeps
  // its hot look.
  if (name_ != nullptr && !IsSelected()) {
    name_->SetState(ui::ControlState::kNormal);
    name_->Invalidate();
  }
  return false;
}

void TabPage::NewsItem::InitItem() {
  content_ = dynamic_cast<ui::Label*>(FindSubControl("news_content"));
  date_ = dynamic_cast<ui::Label*>(FindSubControl("news_date"));
  if (content_ != nullptr) {
    content_->AttachButtonDown(ui::WeakEvent(*this, [this](const ui::EventArgs& event) { return OnClick(event); }));
  }
}

bool TabPage::NewsItem::OnClick(const ui::EventArgs& event) {
  // Clicks from any control other than the content label are passed over and return true.
  if (content_ == nullptr || event.sender != content_) return true;
  LauncherData::GetInstance().OpenPage(key_);
  return false;
}

// Entries go to the end of the list; adding a fifth makes the count 5, above kMaxNewsItems, so
// index 0, the oldest, is removed and four remain.
void TabPage::AddNewsItem(std::string content, std::string date, std::string tooltip, std::string key) {
  auto item = std::make_unique<NewsItem>();
  NewsItem* entry = item.get();
  ui::GlobalManager::FillBoxWithCache(entry, "main/news_item.xml");
  // The entry is initialised only after it is in the list; if the add fails, nothing more is done
  // with it.
  if (!AddAt(std::move(item), GetCount())) return;
  entry->InitItem();
  entry->SetKey(std::move(key));
  if (ui::Label* label = entry->GetContent()) {
    label->SetText(content);
    label->SetToolTipText(tooltip);
  }
  if (ui::Label* label = entry->GetDate()) label->SetText(date);
  while (GetCount() > kMaxNewsItems) RemoveAt(0);
}

}  // namespace MainComponents
