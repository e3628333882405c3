// The main window's small list items, each filled from its item skin under
// the theme folder: the carousel's dots and pages, the news tab labels and
// pages, and the news entries. A poster or a news entry opens its page when
// the mouse button goes down on it. Thread 0 only.
//
// An item skin that lacks a named child leaves that part out: the step that
// needs it is skipped.
#pragma once

#include <string>

#include "kit/controls/box.h"
#include "kit/controls/label.h"

namespace MainComponents {

// A dot of the carousel's page indicator ("main/scroll_dot.xml"). The main
// window keeps its "btn_dot" after filling it.
class ScrollDot : public ui::ListContainerElement {
 public:
  ui::Control* dot = nullptr;
};

// A page of the carousel ("main/scroll_page.xml"): a picture that opens
// its page.
class ScrollPage : public ui::ListContainerElement {
 public:
  // After the page was filled and added to its list: the picture from the
  // image text (a file name or an image attribute string) and the page key.
  void InitPage(const std::string& image, const std::string& key);
  // Forgets the picture control and the key (the page is being removed).
  void Clear();
  const std::string& GetKey() const { return key_; }

 private:
  bool OnClickImage(const ui::EventArgs& event);

  ui::Control* image_ = nullptr;
  std::string key_;
};

// A news tab's label ("main/tab_label.xml") with its hover look.
class TabLabel : public ui::ListContainerElement {
 public:
  void InitLabel();
  ui::Label* GetName() const { return name_; }
  ui::Control* GetLine() const { return line_; }

 private:
  bool OnMouseEnter(const ui::EventArgs& event);
  bool OnMouseLeave(const ui::EventArgs& event);

  ui::Label* name_ = nullptr;
  ui::Control* line_ = nullptr;
};

// A news tab's page ("main/tab_page.xml"): the last four entries added.
class TabPage : public ui::ListBox {
 public:
  static constexpr int kMaxNewsItems = 4;

  // A news entry ("main/news_item.xml") that opens its page.
  class NewsItem : public ui::ListContainerElement {
   public:
    void InitItem();
    ui::Label* GetContent() const { return content_; }
    ui::Label* GetDate() const { return date_; }
    const std::string& GetKey() const { return key_; }
    void SetKey(std::string key) { key_ = std::move(key); }

   private:
    bool OnClick(const ui::EventArgs& event);

    ui::Label* content_ = nullptr;
    ui::Label* date_ = nullptr;
    std::string key_;
  };

  void AddNewsItem(std::string content, std::string date, std::string tooltip, std::string key);
};

}  // namespace MainComponents
