// Menus in the BeOS shape over QMenuBar / QMenu / QAction. An invoked item posts a copy of its
// message with "source" (the item) and "index" (its position in its menu, separators counted)
// to its target: the one set, else the window its menu bar (or menu field) is attached to.
// Shortcuts use the Command key, which is Alt here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/Message.h"
#include "kit/View.h"

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QPushButton;
class QLabel;
class BMenu;
class BLooper;

class BMenuItem {
 public:
  BMenuItem(const char *label, BMessage *message, char shortcut = 0, uint32_t modifiers = 0);
  explicit BMenuItem(BMenu *submenu, BMessage *message = nullptr);
  virtual ~BMenuItem();
  BMenuItem(const BMenuItem &) = delete;
  BMenuItem &operator=(const BMenuItem &) = delete;

  const char *Label() const { return label_.c_str(); }
  BMessage *Message() const { return message_; }
  uint32_t Command() const { return message_ ? message_->what : 0; }
  char Shortcut(uint32_t *modifiers = nullptr) const;
  // Any thread (posted to the GUI thread from others).
  void SetMarked(bool marked);
  bool IsMarked() const;
  void SetEnabled(bool enabled);
  bool IsEnabled() const;
  BMenu *Submenu() const { return submenu_; }
  BMenu *Menu() const { return menu_; }
  void SetTarget(BLooper *target) { target_ = target; }
  bool IsSeparator() const { return separator_; }

  // As if the user chose the item (GUI thread).
  void Invoke();

  // Kit internals.
  QAction *Action() const { return action_; }
  void SetMenu(BMenu *menu) { menu_ = menu; }
  void Triggered();

 protected:
  struct SeparatorTag {};
  explicit BMenuItem(SeparatorTag);

 private:
  std::string label_;
  BMessage *message_ = nullptr;
  char shortcut_ = 0;
  uint32_t modifiers_ = 0;
  BMenu *submenu_ = nullptr;
  BMenu *menu_ = nullptr;
  BLooper *target_ = nullptr;
  QAction *action_ = nullptr;
  bool separator_ = false;
};

class BSeparatorItem : public BMenuItem {
 public:
  BSeparatorItem() : BMenuItem(SeparatorTag{}) {}
};

class BMenu {
 public:
  explicit BMenu(const char *name);
  virtual ~BMenu();
  BMenu(const BMenu &) = delete;
  BMenu &operator=(const BMenu &) = delete;

  const char *Name() const { return name_.c_str(); }
  bool AddItem(BMenuItem *item);
  bool AddItem(BMenu *submenu);
  bool AddSeparatorItem();
  int32_t CountItems() const { return int32_t(items_.size()); }
  // Null outside 0 .. CountItems() - 1.
  BMenuItem *ItemAt(int32_t index) const;
  int32_t IndexOf(const BMenuItem *item) const;
  // Searches submenus too.
  BMenuItem *FindItem(uint32_t command) const;
  BMenuItem *FindItem(const char *label) const;
  BMenuItem *FindMarked() const;
  // One marked item at a time; choosing an item marks it.
  void SetRadioMode(bool radio);
  bool IsRadioMode() const { return group_ != nullptr; }
  void SetLabelFromMarked(bool on) { label_from_marked_ = on; }
  bool IsLabelFromMarked() const { return label_from_marked_; }
  status_t SetTargetForItems(BLooper *target);
  void SetEnabled(bool enabled);

  // Kit internals.
  QMenu *Qt() const { return qmenu_; }
  BMenuItem *Superitem() const { return superitem_; }
  void SetSuperitem(BMenuItem *item) { superitem_ = item; }
  // The window messages go to when an item has no target of its own: the window of the view
  // (menu bar or menu field) that holds the outermost menu.
  BLooper *DefaultTarget() const;
  void SetHost(BView *view) { host_ = view; }
  // A widget that shows the items too (the bar of a menu bar).
  void SetMirror(QWidget *widget) { mirror_ = widget; }
  // Called after the marked item changed (menu fields show its label).
  std::function<void()> on_marked;
  // Called before the menu opens.
  std::function<void()> on_show;
  QActionGroup *Group() const { return group_; }

 private:
  std::string name_;
  QMenu *qmenu_;
  QActionGroup *group_ = nullptr;
  std::vector<BMenuItem *> items_;
  BMenuItem *superitem_ = nullptr;
  bool label_from_marked_ = false;
  BView *host_ = nullptr;
  QWidget *mirror_ = nullptr;
};

// A menu bar: a view holding the top-level menus in a row.
class BMenuBar : public BView, public BMenu {
 public:
  BMenuBar(BRect frame, const char *name, uint32_t resizing_mode = B_FOLLOW_NONE,
           int layout = 0, bool resize_to_fit = true);
  ~BMenuBar() override;
  virtual void MakeFocus(bool focus = true) { BView::MakeFocus(focus); }
  using BView::Name;
  // As high as the bar needs for its menus (after they are added).
  void ResizeToPreferred();
  using BView::SetViewColor;
  QMenuBar *Bar() const { return bar_; }

 private:
  QMenuBar *bar_;
};

// A label and a pop-up menu showing the marked item's label.
class BMenuField : public BView {
 public:
  BMenuField(BRect frame, const char *name, const char *label, BMenu *menu,
             uint32_t resizing_mode = B_FOLLOW_LEFT_TOP, uint32_t flags = 0);
  ~BMenuField() override;
  BMenu *Menu() const { return menu_; }
  const char *Label() const { return label_.c_str(); }
  // What the pop-up shows now (the marked item's label, or empty).
  std::string ShownLabel() const;
  // Wide enough for the whole label and the pop-up with its longest item; never narrower.
  void ResizeToPreferred();

 private:
  void ShowMarked();
  std::string label_;
  BMenu *menu_;
  QLabel *qlabel_;
  QPushButton *button_;
};
