/*
 * Builds the menu tree and carries out the commands its items send. Install creates the bar, a
 * target wrapping the main window and a dispatcher, and keeps them in installed; the window then
 * hands its messages to the static Dispatch, which forwards them to that dispatcher. Commands act
 * through GameCommandTarget or flip a flag in settings directly, and the check marks are then set
 * from the result. Commands without a case, such as Load Rom or the state slots, return false and
 * stay with the window. Secondary windows report their closing with a command, which frees their
 * pointer for the next opening.
 */
#include "frontend/system_menu_bar.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <atomic>
#include <cstdio>
#include <string>

#include "core/globals.h"
#include "frontend/mrv_config_window.h"
#include "frontend/mrv_input.h"
#include "frontend/mrv_main_window.h"
#include "frontend/mrv_refresh_window.h"
#include "frontend/mrv_rominfo.h"
#include "kit/Alert.h"
#include "kit/GraphicsDefs.h"
#include "kit/Window.h"
#include "sound/soundux.h"

namespace {

constexpr uint32_t kSyncMenus = fourcc("mnsy");  // after the window is built: overlay and items

// The menu owns the item and the item owns its message. The item is returned so that callers can
// set its mark at once.
BMenuItem *Item(BMenu *menu, const char *label, uint32_t command, char shortcut = 0) {
  auto *item = new BMenuItem(label, new BMessage(command), shortcut, shortcut ? uint32_t(B_COMMAND_KEY) : 0u);
  menu->AddItem(item);
  return item;
}

// The label counts from 1 and the field from 0: "Slot 3" carries 2.
BMenu *SlotMenu(const char *name, uint32_t command, const char *field) {
  auto *menu = new BMenu(name);
  for (int32_t i = 0; i < 5; i++) {
    auto *m = new BMessage(command);
    m->AddInt32(field, i);
    char label[16];
    std::snprintf(label, sizeof label, "Slot %d", int(i + 1));
    menu->AddItem(new BMenuItem(label, m));
  }
  return menu;
}

// In a radio-mode menu, marking one item unmarks the others, so callers need not clear the old
// mark.
void MarkAt(BMenu *menu, int32_t index) {
  // Values come from the settings file: a position without an item marks nothing.
  if (BMenuItem *item = menu->ItemAt(index)) item->SetMarked(true);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The menu tree
// ---------------------------------------------------------------------------------------------

GameMenuBar::GameMenuBar(BRect frame, const char *name, mrv_settings s)
    : BMenuBar(frame, name, B_FOLLOW_NONE, 0, true) {
  auto *game = new BMenu("Game");
  Item(game, "Load Rom", MRV_CMD_LOAD_ROM, 'O');
  game->AddSeparatorItem();
  Item(game, "Reset", MRV_CMD_RESET, 'R');
  Item(game, "Pause Emulation", MRV_CMD_PAUSE, 'P');
  game->AddSeparatorItem();
  Item(game, "Rom Info", MRV_CMD_ROM_INFO, 'D');
  Item(game, "Save Spc", MRV_CMD_SAVE_SPC, 'S');
  game->AddSeparatorItem();
  game->AddItem(SlotMenu("Save State", MRV_CMD_SAVE_STATE, "save_slot"));
  game->AddItem(SlotMenu("Load State", MRV_CMD_LOAD_STATE, "load_slot"));
  game->AddSeparatorItem();
  Item(game, "Exit", MRV_CMD_EXIT, 'Q');
  AddItem(game);

  auto *options = new BMenu("Options");
  auto *sound = new BMenu("Sound");
  Item(sound, "Mute", MRV_CMD_MUTE, 'M')->SetMarked(s.mute != 0);
  options->AddItem(sound);

  graphics_menu = new BMenu("Graphics");
  graphics_menu->SetRadioMode(true);
  const char *const modes[] = {"Double", "Scanlines", "Lcd", "2xSaI", "Super2xSaI", "SuperEagle",
                               "Max Scan(FullScreen only)"};
  // The codes run one ahead of the modes: "Double" is mode 0 but sends 'mrv1'. Item positions
  // equal the modes, which is what MarkAt relies on.
  for (int i = 0; i < 7; i++) Item(graphics_menu, modes[i], MRV_CMD_GRAPHICS_0 + uint32_t(i + 1));
  MarkAt(graphics_menu, s.mode);
  options->AddItem(graphics_menu);
  options->AddSeparatorItem();

  auto *controls = new BMenu("Controls");
  for (int i = 0; i < 5; i++) {
    char label[16];
    std::snprintf(label, sizeof label, "Controller %d", i + 1);
    Item(controls, label, MRV_CMD_CONTROLLER_0 + uint32_t(i));
  }
  Item(controls, "Joysticks Enabled", MRV_CMD_JOYSTICKS)->SetMarked(s.allow != 0);
  options->AddItem(controls);
  options->AddSeparatorItem();

  auto *other = new BMenu("Other");
  Item(other, "Refresh Rate", MRV_CMD_REFRESH_RATE);
  Item(other, "Vsync", MRV_CMD_VSYNC)->SetMarked(s.vsync != 0);
  Item(other, "Extended Height", MRV_CMD_EXTENDED)->SetMarked(s.extended != 0);
  Item(other, "Snooze", MRV_CMD_SNOOZE)->SetMarked(s.snooze != 0);
  Item(other, "Pause On InActive", MRV_CMD_INACTIVE)->SetMarked(s.inactive != 0);
  options->AddItem(other);

  // The item order must stay that of settings.drawmode: marks are placed by that value, and
  // set_overlay takes position 1 to be Overlay.
  mode_menu = new BMenu("Mode");
  mode_menu->SetRadioMode(true);
  Item(mode_menu, "DirectWindow", MRV_CMD_DRAW_DIRECT);
  Item(mode_menu, "Overlay", MRV_CMD_DRAW_OVERLAY);
  Item(mode_menu, "Bitmap", MRV_CMD_DRAW_BITMAP);
  MarkAt(mode_menu, s.drawmode);
  options->AddItem(mode_menu);

  // The window's own Command+F takes the key over from the item (kit/Window.h).
  Item(options, "FullScreen", MRV_CMD_FULL_SCREEN, 'F');
  AddItem(options);

  auto *help = new BMenu("Help");
  Item(help, "About BeMrv", MRV_CMD_ABOUT);
  AddItem(help);
  ResizeToPreferred();
}

void GameMenuBar::set_overlay(bool enable, int32_t index) {
  MarkAt(mode_menu, index);
  if (BMenuItem *overlay = mode_menu->ItemAt(1)) overlay->SetEnabled(enable);
}

void GameMenuBar::set_items(bool enable) {
  for (int32_t i = 1; i < graphics_menu->CountItems(); i++) graphics_menu->ItemAt(i)->SetEnabled(enable);
}

// ---------------------------------------------------------------------------------------------
// The dispatcher
// ---------------------------------------------------------------------------------------------

const char *MrvAboutText() {
  // Static, so the returned pointer stays valid after the call.
  static const std::string text = std::string("BeMrv ") + kMirvakVersion +
                                  "\n"
                                  "\n"
                                  "Emulation core: the Mirvak developers.\n"
                                  "Desktop port: the Mirvak developers.\n"
                                  "Thanks to everyone who documented the console's hardware and to all who tested.";
  return text.c_str();
}

// Prefers the item named in the message, which a menu adds as "source" when it sends a command. If
// neither way finds an item, no mark changes.
void GameMenuCommands::Mark(BMessage *message, bool marked) {
  BMenuItem *item = nullptr;
  void *source = nullptr;
  if (message->FindPointer("source", &source) == B_OK) item = static_cast<BMenuItem *>(source);
  // Sent without the menu (a shortcut, a test): the item with the same command.
  if (!item && bar_) item = bar_->FindItem(message->what);
  if (item) item->SetMarked(marked);
}

template <class Flag>
void GameMenuCommands::ChangeItemBool(BMessage *message, Flag &flag) {
  // Any nonzero value counts as on, so a stored 5 becomes 0 and the next call makes it 1. The
  // atomic access is for readers on other threads. Only the record in memory changes; nothing here
  // writes the settings file.
  std::atomic_ref<Flag> f(flag);
  f.store(f.load() == 0 ? Flag(1) : Flag(0));
  Mark(message, f.load() != 0);
}

// True means the command is known, not that it did anything: Rom Info while the target is stopped
// is ignored and still returns true, so the window does not try to handle it as well.
bool GameMenuCommands::Dispatch(BMessage *message) {
  const uint32_t what = message->what;
  if (what >= MRV_CMD_CONTROLLER_0 && what <= MRV_CMD_CONTROLLER_4) {
    // One key window serves all controllers. While it is open, a command for another controller is
    // swallowed, until MRV_CMD_KEYS_CLOSED clears the pointer.
    if (config_window) return true;
    // 'keb2' gives pad 2, the title "Mrv - Controller 3" and the third row of keys.
    const int pad = int(what - MRV_CMD_CONTROLLER_0);
    char title[32];
    std::snprintf(title, sizeof title, "Mrv - Controller %d", pad + 1);
    config_window = new mrv_config_window(title, settings.keys[pad], target_->Looper(), MRV_CMD_KEYS_CLOSED,
                                          input_table, &settings.allow);
    return true;
  }
  switch (what) {
    case kSyncMenus:
      if (bar_) {
        // The Overlay item is built enabled, so only a window without an overlay has to change it;
        // otherwise placing the mark is enough.
        if (!target_->HasOverlay())
          bar_->set_overlay(false, settings.drawmode);
        else
          MarkAt(bar_->mode_menu, settings.drawmode);
        // The Graphics items after the first can be chosen only in DirectWindow mode (0). The same
        // rule is applied in Install and after each draw mode command.
        bar_->set_items(settings.drawmode == 0);
        if (BMenuItem *pause = bar_->FindItem(MRV_CMD_PAUSE)) {
          // DePause leaves no trace here: the mark follows the window's state when the menu opens.
          GameCommandTarget *t = target_;
          // The callback keeps plain pointers to the item and the target, so both must live as
          // long as the menu can open.
          if (pause->Menu()) pause->Menu()->on_show = [pause, t]() { pause->SetMarked(t->UserPaused()); };
        }
      }
      return true;
    case MRV_CMD_PAUSE:
      target_->TogglePause();
      // Read back rather than flipped, since the target decides the new state.
      Mark(message, std::atomic_ref<uint8>(Settings.paused).load() != 0);
      return true;
    case MRV_CMD_MUTE:
      target_->ToggleMute();
      Mark(message, std::atomic_ref<int8_t>(settings.mute).load() != 0);
      return true;
    case MRV_CMD_ROM_INFO:
      if (!target_->Stopped()) target_->OpenRomInfo();
      return true;
    case MRV_CMD_SAVE_SPC:
      // Only raises the request; no file is written here.
      if (!target_->Stopped()) std::atomic_ref<int32>(spc_is_dumping).store(1);
      return true;
    case MRV_CMD_KEYS_CLOSED:
      // Forgets the window without deleting it. Until this message arrives, no other key window
      // can open.
      config_window = nullptr;
      return true;
    case MRV_CMD_JOYSTICKS:
      ChangeItemBool(message, settings.allow);
      return true;
    case MRV_CMD_REFRESH_RATE:
      if (!refresh_window)
        refresh_window = new mrv_refresh_window(BRect(200, 200, 380, 300), target_->Looper(), MRV_CMD_REFRESH_CLOSED);
      return true;
    case MRV_CMD_REFRESH_CLOSED:
      refresh_window = nullptr;
      return true;
    case MRV_CMD_REFRESH_CHOICE: {
      void *mode = nullptr;
      // The message carries only an address, so the sender must keep the display_mode alive until
      // this has run.
      if (message->FindPointer("refr_rate", &mode) == B_OK && mode)
        target_->SetFullScreenMode(*static_cast<const display_mode *>(mode));
      return true;
    }
    case MRV_CMD_VSYNC:
      ChangeItemBool(message, settings.vsync);
      return true;
    case MRV_CMD_EXTENDED:
      ChangeItemBool(message, settings.extended);
      // Must follow the flip: the current mode is set again, with clearing, while the new height
      // flag is in place.
      target_->SetGraphicsMode(settings.mode, true);
      return true;
    case MRV_CMD_SNOOZE:
      ChangeItemBool(message, settings.snooze);
      return true;
    case MRV_CMD_INACTIVE:
      ChangeItemBool(message, settings.inactive);
      return true;
    case MRV_CMD_DRAW_DIRECT:
    case MRV_CMD_DRAW_OVERLAY:
    case MRV_CMD_DRAW_BITMAP: {
      // The command alone gives a mode, and an "index" in the message replaces it. For a menu
      // click the two agree, because the items stand in draw mode order.
      int32_t mode = int32_t(what == MRV_CMD_DRAW_DIRECT ? 0 : what == MRV_CMD_DRAW_OVERLAY ? 1 : 2);
      message->FindInt32("index", &mode);
      // Overlay (1) is refused when the window has no overlay bitmap; the draw mode then stays as
      // it was.
      if (mode >= 0 && mode <= 2 && (mode != 1 || target_->HasOverlay())) target_->SetDrawMode(mode);
      if (bar_) {
        // The radio mark moved with the click; put it where the draw mode really is.
        MarkAt(bar_->mode_menu, settings.drawmode);
        bar_->set_items(settings.drawmode == 0);
      }
      return true;
    }
    case MRV_CMD_FULL_SCREEN: {
      // The switch may leave the state as it was. Comparing before and after keeps the bar from
      // being added or removed twice.
      const bool was = target_->IsFullScreen();
      target_->ToggleFullScreen();
      const bool now = target_->IsFullScreen();
      if (now != was) target_->ShowMenuBar(!now);
      return true;
    }
    case B_KEY_DOWN: {
      int32_t key = 0;
      // Only key 1 (Escape) asks to quit, but other raw keys are consumed too. The request is
      // posted, so this dispatch finishes before it is handled.
      if (message->FindInt32("key", &key) == B_OK && key == 1) target_->Looper()->PostMessage(B_QUIT_REQUESTED);
      return true;
    }
    case MRV_CMD_ABOUT:
      target_->ShowAlert(MrvAboutText());
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// The main window's hooks
// ---------------------------------------------------------------------------------------------

namespace {

// Forwards each call to the main window, so the dispatcher itself knows only the interface. The
// window is borrowed and must outlive this object.
class MainWindowTarget : public GameCommandTarget {
 public:
  explicit MainWindowTarget(mrv_main_window *w) : w_(w) {}
  BLooper *Looper() override { return w_; }
  bool Stopped() override { return w_->Stopped(); }
  bool UserPaused() override { return w_->UserPaused(); }
  void TogglePause() override { w_->TogglePause(); }
  void ToggleMute() override { w_->ToggleMute(); }
  void SetGraphicsMode(int32_t mode, bool clear) override { w_->SetGraphicsMode(mode, clear); }
  void SetDrawMode(int32_t mode) override { w_->SetDrawMode(mode); }
  bool HasOverlay() override { return w_->OverlayBitmap() != nullptr; }
  // Goes through GameMenuCommands because its static hooks are what reach the window's members.
  void SetFullScreenMode(const display_mode &mode) override { GameMenuCommands::StoreFullScreenMode(w_, mode); }
  void ShowAlert(const char *text) override { w_->ShowAlert(text); }
  void OpenRomInfo() override { w_->OpenRomInfo(); }
  void ToggleFullScreen() override { w_->ToggleFullScreen(); }
  bool IsFullScreen() override { return w_->IsFullScreen(); }
  void ShowMenuBar(bool show) override {
    // Removing the bar does not delete it: installed.bar still points to it, and the same bar is
    // added again when full screen ends.
    if (GameMenuBar *bar = GameMenuCommands::MenuBar()) {
      if (show)
        w_->AddChild(bar);
      else
        w_->RemoveChild(bar);
    }
  }

 private:
  mrv_main_window *w_;
};

// A key no view takes reaches the window as B_KEY_DOWN with its raw key code (Escape is 1).
class EscapeToKeyDown : public QObject {
 public:
  // Owned by the widget it filters, so it goes with the window.
  EscapeToKeyDown(BLooper *window, QObject *owner) : QObject(owner), window_(window) {}
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::KeyPress) {
      auto *k = static_cast<QKeyEvent *>(e);
      // Auto-repeat is left out, so holding Escape sends one message. The key value 1 must match
      // the test in Dispatch.
      if (k->key() == Qt::Key_Escape && !k->isAutoRepeat()) {
        BMessage m(B_KEY_DOWN);
        m.AddInt32("key", 1);
        window_->PostMessage(&m);
        return true;
      }
    }
    return false;
  }

 private:
  BLooper *window_;
};

// State of the latest Install, for one main window at a time. Install deletes the old target and
// commands before replacing them, but not the window or the bar.
struct Installed {
  mrv_main_window *window = nullptr;
  GameMenuBar *bar = nullptr;
  MainWindowTarget *target = nullptr;
  GameMenuCommands *commands = nullptr;
};
Installed installed;

}  // namespace

void GameMenuCommands::Install(mrv_main_window *window) {
  // The height of 0 is only a start: the constructor ends with ResizeToPreferred, so the height
  // can be stored only once the bar is built.
  auto *bar = new GameMenuBar(BRect(0, 0, 511, 0), "menu_bar", settings);
  window->AddChild(bar);
  StoreMenuBarHeight(window, int32_t(bar->Bounds().Height()));
  bar->set_items(settings.drawmode == 0);
  // The dispatcher goes before the target it points to. On the first call both are null and the
  // deletes do nothing.
  delete installed.commands;
  delete installed.target;
  installed.window = window;
  installed.bar = bar;
  installed.target = new MainWindowTarget(window);
  installed.commands = new GameMenuCommands(installed.target, bar);
  window->Widget()->installEventFilter(new EscapeToKeyDown(window, window->Widget()));
  // The overlay is known only at the end of the window's construction.
  window->PostMessage(kSyncMenus);
}

bool GameMenuCommands::Dispatch(mrv_main_window *window, BMessage *message) {
  // Before Install, or for a window other than the installed one, the message is left to the
  // caller.
  if (!installed.commands || installed.window != window) return false;
  return installed.commands->Dispatch(message);
}

// Null until Install has run; ShowMenuBar checks for that.
GameMenuBar *GameMenuCommands::MenuBar() { return installed.bar; }

void GameMenuCommands::StoreFullScreenMode(mrv_main_window *window, const display_mode &mode) {
  window->fullscreen_mode = mode;
}

void GameMenuCommands::StoreMenuBarHeight(mrv_main_window *window, int32_t height) {
  window->menubar_height = height;
}
