// The main window's menu bar and the menu commands: the Game, Options and Help menus built from
// the front end's settings, and the dispatcher that turns each command into the call on the
// window's entry points (toggles keep their check marks in step with the flags they flip).
#pragma once

#include <cstdint>

#include "kit/Menu.h"
#include "kit/OS.h"
#include "frontend/mrv_settings.h"

class BWindow;
class BLooper;
struct display_mode;
class mrv_main_window;

// Command codes of the menu items and of the secondary windows' replies.
enum : uint32_t {
  MRV_CMD_LOAD_ROM = fourcc("mvlo"),
  MRV_CMD_RESET = fourcc("mvre"),
  MRV_CMD_PAUSE = fourcc("rvpa"),
  MRV_CMD_ROM_INFO = fourcc("mvri"),
  MRV_CMD_SAVE_SPC = fourcc("sspc"),
  MRV_CMD_SAVE_STATE = fourcc("sast"),
  MRV_CMD_LOAD_STATE = fourcc("lost"),
  MRV_CMD_EXIT = fourcc("mvex"),
  MRV_CMD_MUTE = fourcc("mvmu"),
  MRV_CMD_GRAPHICS_0 = fourcc("mrv0"),  // 'mrv0'..'mrv7'; the items send 'mrv1'..'mrv7'
  MRV_CMD_GRAPHICS_7 = fourcc("mrv7"),
  MRV_CMD_CONTROLLER_0 = fourcc("keb0"),  // 'keb0'..'keb4'
  MRV_CMD_CONTROLLER_4 = fourcc("keb4"),
  MRV_CMD_KEYS_CLOSED = fourcc("kequ"),
  MRV_CMD_JOYSTICKS = fourcc("mval"),
  MRV_CMD_REFRESH_RATE = fourcc("lafr"),
  MRV_CMD_REFRESH_CLOSED = fourcc("redl"),
  MRV_CMD_REFRESH_CHOICE = fourcc("refr"),
  MRV_CMD_VSYNC = fourcc("mvvy"),
  MRV_CMD_EXTENDED = fourcc("mven"),
  MRV_CMD_SNOOZE = fourcc("mvoo"),
  MRV_CMD_INACTIVE = fourcc("mvac"),
  MRV_CMD_DRAW_DIRECT = fourcc("mvdi"),
  MRV_CMD_DRAW_OVERLAY = fourcc("mvov"),
  MRV_CMD_DRAW_BITMAP = fourcc("mvbi"),
  MRV_CMD_FULL_SCREEN = fourcc("chfu"),
  MRV_CMD_FRAME_RATE = fourcc("frar"),
  MRV_CMD_NEXT_CONTROLLER = fourcc("chco"),
  MRV_CMD_ABOUT = fourcc("mvab"),
};

class GameMenuBar : public BMenuBar {
 public:
  GameMenuBar(BRect frame, const char *name, mrv_settings settings);
  void MakeFocus(bool focus = true) override { BMenuBar::MakeFocus(focus); }
  // Marks item index of the Mode menu and enables or disables its Overlay item.
  virtual void set_overlay(bool enable, int32_t index);
  // Enables or disables every Graphics item but the first.
  virtual void set_items(bool enable);

  BMenu *mode_menu = nullptr;
  BMenu *graphics_menu = nullptr;
};

// What the menu commands act on: the main window's entry points.
class GameCommandTarget {
 public:
  virtual ~GameCommandTarget() = default;
  // The window the secondary windows report to and quit requests go to.
  virtual BLooper *Looper() = 0;
  // No emulation runs: the guarded commands are ignored.
  virtual bool Stopped() = 0;
  virtual bool UserPaused() = 0;
  virtual void TogglePause() = 0;  // Settings.paused 0 <-> 1 (2 -> 0); user_paused follows
  virtual void ToggleMute() = 0;   // settings.mute
  virtual void SetGraphicsMode(int32_t mode, bool clear) = 0;
  virtual void SetDrawMode(int32_t mode) = 0;
  virtual bool HasOverlay() = 0;
  virtual void SetFullScreenMode(const display_mode &mode) = 0;
  virtual void ShowAlert(const char *text) = 0;
  // Rom Info: the window over the loaded cartridge, once it is loaded.
  virtual void OpenRomInfo() = 0;
  // Full screen: the window's own switch; the menu bar leaves the window while it is on.
  virtual void ToggleFullScreen() = 0;
  virtual bool IsFullScreen() = 0;
  virtual void ShowMenuBar(bool show) = 0;
};

// The dispatcher of the menu commands it knows; the rest stay with the window.
class GameMenuCommands {
 public:
  GameMenuCommands(GameCommandTarget *target, GameMenuBar *bar) : target_(target), bar_(bar) {}
  // True when the message was a command handled here.
  bool Dispatch(BMessage *message);

  // The open key-assignment and refresh-rate windows (null when none).
  BWindow *config_window = nullptr;
  BWindow *refresh_window = nullptr;

  // The hooks of the main window: Install builds the menu bar, adds it to the window and
  // stores its height; Dispatch forwards a message (true: handled).
  static void Install(mrv_main_window *window);
  static bool Dispatch(mrv_main_window *window, BMessage *message);
  static GameMenuBar *MenuBar();
  // What the hooks reach inside the window.
  static void StoreFullScreenMode(mrv_main_window *window, const display_mode &mode);
  static void StoreMenuBarHeight(mrv_main_window *window, int32_t height);

 private:
  template <class Flag>
  void ChangeItemBool(BMessage *message, Flag &flag);
  void Mark(BMessage *message, bool marked);

  GameCommandTarget *target_;
  GameMenuBar *bar_;
};

// The About box's text.
const char *MrvAboutText();
