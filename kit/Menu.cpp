/*
 * Builds menus, menu bars and pop-up fields out of Qt actions and menus. An item wraps one
 * QAction, and an item with a submenu borrows the action of that submenu's QMenu instead. A choice
 * comes in as Qt's triggered signal, settles the item's mark, then posts a copy of its message to
 * the item's own target or to the window found by climbing to the outermost menu. A menu owns its
 * items, and an item owns its submenu and message, so deleting the outermost menu frees the whole
 * tree. Building and deleting touch Qt objects directly and belong on the GUI thread; marking and
 * enabling may come from other threads.
 */
#include "kit/Menu.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "kit/Application.h"
#include "kit/Window.h"

namespace {

// Runs f on the GUI thread: at once there, posted from other threads.
template <class F>
void OnGuiThread(QObject *context, F f) {
  // Without an application object f runs in place. Callers capture by value, because a posted f
  // may run after they have returned.
  if (BApplication::IsGuiThread() || !QCoreApplication::instance())
    f();
  else
    kit_post_to_gui(context, f);
}

// Puts a Qt widget over the whole of a view.
void Host(BView *view, QWidget *child) {
  // The layout makes child a child of the view's widget, so Qt deletes it along with that widget.
  auto *layout = new QHBoxLayout(view->Widget());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(child);
}

// Once a menu of a bar has closed (Escape, a click elsewhere, a choice) the keys go back to the
// window: a bar left with the focus would open its menus on the arrow keys.
void ReturnKeys(const QPointer<QWidget> &bar) {
  // Moving along the bar closes one menu and opens the next; while any pop-up is open the keys
  // belong to it. The pointer is null once the bar is gone.
  if (!bar || QApplication::activePopupWidget()) return;
  if (bar->hasFocus()) bar->clearFocus();
  // A platform that gave the pop-up the activation may leave it with a menu that is gone.
  QWidget *active = QApplication::activeWindow();
  if ((!active || !active->isVisible()) && bar->window()->isVisible()) bar->window()->activateWindow();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// BMenuItem
// ---------------------------------------------------------------------------------------------

BMenuItem::BMenuItem(const char *label, BMessage *message, char shortcut, uint32_t modifiers)
    : label_(label ? label : ""), message_(message), shortcut_(shortcut), modifiers_(modifiers) {
  action_ = new QAction(QString::fromStdString(label_));
  if (shortcut_) {
    // Qt's key codes for letters are the upper-case ones, so 'q' and 'Q' both give Alt+Q.
    int key = QChar(shortcut_).toUpper().unicode();
    action_->setShortcut(QKeySequence(int(Qt::ALT) | key));
    action_->setShortcutContext(Qt::WindowShortcut);
  }
  // The action is also the connection's context, so the captured item is not called once its
  // action is deleted.
  QObject::connect(action_, &QAction::triggered, action_, [this]() { Triggered(); });
}

// The action belongs to the submenu's QMenu, and Triggered is not connected to it: choosing such
// an item opens the submenu and posts nothing.
BMenuItem::BMenuItem(BMenu *submenu, BMessage *message) : message_(message), submenu_(submenu) {
  label_ = submenu ? submenu->Name() : "";
  action_ = submenu ? submenu->Qt()->menuAction() : new QAction(QString::fromStdString(label_));
  if (submenu) {
    submenu->Qt()->setTitle(QString::fromStdString(label_));
    submenu->SetSuperitem(this);
  }
}

BMenuItem::BMenuItem(SeparatorTag) : separator_(true) {
  action_ = new QAction();
  action_->setSeparator(true);
}

// target_ and menu_ are only borrowed. A submenu's action must not be deleted here as well, since
// its QMenu does that.
BMenuItem::~BMenuItem() {
  if (submenu_) {
    delete submenu_;  // owns its QMenu and with it the menu action
  } else {
    delete action_;
  }
  delete message_;
}

// Command is added to whatever modifiers were given, so a shortcut made with modifiers 0 reports
// B_COMMAND_KEY. Without a shortcut both results are 0.
char BMenuItem::Shortcut(uint32_t *modifiers) const {
  if (modifiers) *modifiers = shortcut_ ? (modifiers_ | B_COMMAND_KEY) : 0;
  return shortcut_;
}

void BMenuItem::SetMarked(bool marked) {
  QAction *a = action_;
  BMenu *menu = menu_;
  // Qt ignores a mark on an action that is not checkable, so that is switched on first; unmarking
  // an item that was never marked leaves it plain. Setting the mark does not emit triggered, so no
  // message is posted.
  OnGuiThread(a, [a, marked, menu]() {
    if (marked) a->setCheckable(true);
    if (a->isCheckable()) a->setChecked(marked);
    if (menu && menu->on_marked) menu->on_marked();
  });
}

bool BMenuItem::IsMarked() const { return action_->isCheckable() && action_->isChecked(); }

void BMenuItem::SetEnabled(bool enabled) {
  QAction *a = action_;
  OnGuiThread(a, [a, enabled]() { a->setEnabled(enabled); });
}

bool BMenuItem::IsEnabled() const { return action_->isEnabled(); }

void BMenuItem::Invoke() {
  // Takes the same path as a click, through the triggered signal to Triggered.
  if (action_->isEnabled()) action_->trigger();
}

// Qt flips a checkable action before it emits the signal: a marked plain item arrives here
// unmarked, and the second flip marks it again.
void BMenuItem::Triggered() {
  if (!menu_ || !menu_->IsRadioMode()) {
    // A plain item's mark is the program's to set: undo Qt's own toggle.
    if (action_->isCheckable()) action_->setChecked(!action_->isChecked());
  } else {
    // Radio mode: the chosen item is marked (Qt's group has done it).
    action_->setCheckable(true);
    action_->setChecked(true);
    if (menu_->on_marked) menu_->on_marked();
  }
  if (!message_) return;
  // The item's own target wins. With neither a target nor a window the choice is dropped, though
  // its mark has been settled by now.
  BLooper *target = target_ ? target_ : (menu_ ? menu_->DefaultTarget() : nullptr);
  if (!target) return;
  // Adding to a field appends a value, so working on the stored message would pile up another
  // "source" and "index" at each choice.
  BMessage copy = *message_;
  copy.AddPointer("source", this);
  copy.AddInt32("index", menu_ ? menu_->IndexOf(this) : 0);
  target->PostMessage(&copy);
}

// ---------------------------------------------------------------------------------------------
// BMenu
// ---------------------------------------------------------------------------------------------

BMenu::BMenu(const char *name) : name_(name ? name : ""), qmenu_(new QMenu(QString::fromStdString(name_))) {
  // on_show is looked up each time the menu opens, so it may be set or changed after construction.
  QObject::connect(qmenu_, &QMenu::aboutToShow, qmenu_, [this]() {
    if (on_show) on_show();
  });
}

BMenu::~BMenu() {
  // Items go before the QMenu, and their actions leave it as they are deleted. The radio group is
  // a child of the QMenu and goes with it.
  for (BMenuItem *item : items_) delete item;
  items_.clear();
  delete qmenu_;
}

// Takes ownership of item, which must not be in a menu already: each entry of items_ is deleted
// once by the destructor.
bool BMenu::AddItem(BMenuItem *item) {
  if (!item) return false;
  item->SetMenu(this);
  items_.push_back(item);
  qmenu_->addAction(item->Action());
  if (mirror_) {
    mirror_->addAction(item->Action());
    if (BMenu *menu = item->Submenu()) {
      QPointer<QWidget> bar(mirror_);
      QObject::connect(menu->Qt(), &QMenu::aboutToHide, bar, [bar]() {
        // When aboutToHide comes, the menu is still the active pop-up and ReturnKeys would give
        // up; the zero timer waits until it has closed.
        QTimer::singleShot(0, bar, [bar]() { ReturnKeys(bar); });
      });
    }
  }
  // Items added after radio mode was switched on join the group here; the earlier ones were taken
  // in by SetRadioMode.
  if (group_ && !item->IsSeparator() && !item->Submenu()) {
    item->Action()->setCheckable(true);
    group_->addAction(item->Action());
  }
  return true;
}

bool BMenu::AddItem(BMenu *submenu) { return submenu && AddItem(new BMenuItem(submenu)); }

bool BMenu::AddSeparatorItem() { return AddItem(new BSeparatorItem()); }

BMenuItem *BMenu::ItemAt(int32_t index) const {
  if (index < 0 || index >= CountItems()) return nullptr;
  return items_[size_t(index)];
}

int32_t BMenu::IndexOf(const BMenuItem *item) const {
  for (size_t i = 0; i < items_.size(); i++)
    if (items_[i] == item) return int32_t(i);
  return -1;
}

BMenuItem *BMenu::FindItem(uint32_t command) const {
  // Depth first, in menu order, an item before its submenu. Items without a message are passed
  // over, so searching for 0 does not match their default command.
  for (BMenuItem *item : items_) {
    if (item->Message() && item->Command() == command) return item;
    if (item->Submenu())
      if (BMenuItem *found = item->Submenu()->FindItem(command)) return found;
  }
  return nullptr;
}

BMenuItem *BMenu::FindItem(const char *label) const {
  const std::string want = label ? label : "";
  for (BMenuItem *item : items_) {
    // Separators have an empty label and would otherwise answer a search for an empty or null one.
    if (!item->IsSeparator() && want == item->Label()) return item;
    if (item->Submenu())
      if (BMenuItem *found = item->Submenu()->FindItem(label)) return found;
  }
  return nullptr;
}

// The first marked item of this menu alone; submenus are not searched.
BMenuItem *BMenu::FindMarked() const {
  for (BMenuItem *item : items_)
    if (item->IsMarked()) return item;
  return nullptr;
}

void BMenu::SetRadioMode(bool radio) {
  // A repeated call must not build a second group over the first.
  if (radio == IsRadioMode()) return;
  if (radio) {
    group_ = new QActionGroup(qmenu_);
    group_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (BMenuItem *item : items_) {
      if (item->IsSeparator() || item->Submenu()) continue;
      item->Action()->setCheckable(true);
      group_->addAction(item->Action());
    }
  } else {
    // Deleting the group releases its actions but leaves them checkable, with their marks as they
    // were.
    delete group_;
    group_ = nullptr;
  }
}

// Reaches only the items present now, not those of submenus. A null target returns them to the
// default one.
status_t BMenu::SetTargetForItems(BLooper *target) {
  for (BMenuItem *item : items_) item->SetTarget(target);
  return B_OK;
}

void BMenu::SetEnabled(bool enabled) {
  QMenu *m = qmenu_;
  OnGuiThread(m, [m, enabled]() { m->setEnabled(enabled); });
}

// From a menu inside "File" on a bar the climb takes two steps, to "File" and then to the bar,
// whose host is its own view. A menu without a host at the top gives null.
BLooper *BMenu::DefaultTarget() const {
  const BMenu *menu = this;
  while (menu->superitem_ && menu->superitem_->Menu()) menu = menu->superitem_->Menu();
  return menu->host_ ? menu->host_->Window() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// BMenuBar
// ---------------------------------------------------------------------------------------------

BMenuBar::BMenuBar(BRect frame, const char *name, uint32_t resizing_mode, int, bool resize_to_fit)
    : BView(frame, name, resizing_mode, B_WILL_DRAW), BMenu(name), bar_(new QMenuBar()) {
  // Keeps the bar inside the window on platforms that would move it to a shared system bar.
  bar_->setNativeMenuBar(false);
  QPointer<QWidget> bar(bar_);
  QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, bar_, [bar]() {
    QTimer::singleShot(0, bar, [bar]() { ReturnKeys(bar); });
  });
  SetHost(this);
  // Must be set before items are added: AddItem passes an action on to the bar only when the
  // mirror is known.
  SetMirror(bar_);
  Host(this, bar_);
  // No menus are in the bar yet, so this gives a first height; call it again once they are added.
  if (resize_to_fit) ResizeToPreferred();
}

void BMenuBar::ResizeToPreferred() {
  // Across the top: as wide as it is (at least one pixel), as high as the bar needs.
  const int w = std::max(1, int(Bounds().Width()) + 1);
  const int h = std::max(bar_->sizeHint().height(), bar_->fontMetrics().height() + 4);
  // A rectangle's width is one less than its pixels: a width of 299 means 300 pixels and goes back
  // as 299.
  ResizeTo(float(w - 1), float(h - 1));
}

// The BMenu base is destroyed before BView, so the items are deleted while the view still stands.
BMenuBar::~BMenuBar() {
  // The menus' QMenus go with their items; the bar widget goes with the view's widget.
  bar_->clear();
}

// ---------------------------------------------------------------------------------------------
// BMenuField
// ---------------------------------------------------------------------------------------------

constexpr int kFieldSpacing = 6;  // between the label and the pop-up

// Takes ownership of menu, which may be null; the button then stays empty.
BMenuField::BMenuField(BRect frame, const char *name, const char *label, BMenu *menu,
                       uint32_t resizing_mode, uint32_t flags)
    : BView(frame, name, resizing_mode, flags), label_(label ? label : ""), menu_(menu) {
  auto *box = new QWidget();
  auto *row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kFieldSpacing);
  qlabel_ = new QLabel(QString::fromStdString(label_));
  button_ = new QPushButton();
  // Keeps Enter in a dialog from pressing this button.
  button_->setAutoDefault(false);
  row->addWidget(qlabel_);
  row->addWidget(button_, 1);
  Host(this, box);
  if (menu_) {
    menu_->SetHost(this);
    // The button does not take ownership of the QMenu.
    button_->setMenu(menu_->Qt());
    menu_->on_marked = [this]() { ShowMarked(); };
  }
  ShowMarked();
}

void BMenuField::ResizeToPreferred() {
  // The label whole, then the pop-up wide enough for the longest item (or its name).
  QPushButton probe;
  probe.setFont(button_->font());
  // With the menu attached, the measured width includes the room for the button's arrow.
  if (menu_) probe.setMenu(menu_->Qt());
  int popup = 0;
  auto fit = [&](const std::string &text) {
    probe.setText(QString::fromStdString(text));
    popup = std::max(popup, probe.minimumSizeHint().width());
  };
  fit(menu_ && !menu_->IsLabelFromMarked() ? menu_->Name() : std::string());
  for (int32_t i = 0; menu_ && i < menu_->CountItems(); i++) fit(menu_->ItemAt(i)->Label());
  probe.setMenu(nullptr);
  button_->setMinimumWidth(popup);
  qlabel_->setMinimumWidth(qlabel_->sizeHint().width());
  // A label of 60 and a pop-up of 100 need 60 + 6 + 100 = 166 pixels: a field of 120 grows to 166,
  // one of 200 stays.
  const int w = std::max(int(Bounds().Width()) + 1, qlabel_->sizeHint().width() + kFieldSpacing + popup);
  ResizeTo(float(w - 1), Bounds().Height());
}

BMenuField::~BMenuField() {
  // The button lets go of the QMenu before the menu deletes it.
  if (button_) button_->setMenu(nullptr);
  delete menu_;
}

// Runs at construction and through on_marked. When the label follows the mark and nothing is
// marked, the button is blank.
void BMenuField::ShowMarked() {
  std::string text;
  if (menu_ && menu_->IsLabelFromMarked())
    if (BMenuItem *item = menu_->FindMarked()) text = item->Label();
  if (menu_ && !menu_->IsLabelFromMarked()) text = menu_->Name();
  button_->setText(QString::fromStdString(text));
}

std::string BMenuField::ShownLabel() const { return button_->text().toStdString(); }
