// The menu bar (tree, shortcuts, marks), the menu commands reaching the window's entry points,
// and the windows they open: ROM information, refresh rate, key assignment. Offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/memmap.h"
#include "frontend/mrv_app.h"
#include "frontend/mrv_config_window.h"
#include "frontend/mrv_input.h"
#include "frontend/mrv_list_view.h"
#include "frontend/mrv_main_window.h"
#include "frontend/mrv_pad_layout.h"
#include "frontend/mrv_refresh_window.h"
#include "frontend/mrv_rominfo.h"
#include "frontend/mrv_settings.h"
#include "frontend/mrv_string_view.h"
#include "frontend/system_menu_bar.h"
#include "kit/Menu.h"
#include "kit/Screen.h"
#include "kit/Window.h"
#include "sound/apu.h"
#include "sound/soundux.h"
#include "tests/support/frontend_app.h"
#include "tests/support/rom_builder.h"

namespace {

// Built on first use and never deleted, so the fixtures share one application object. Tests that
// build an mrv_app keep the returned pointer and put it back into be_app at their end.
BApplication *App() {
  static BApplication *app = new BApplication("application/x-vnd.mrv-test");
  return app;
}

// Takes the bytes from the highest down, so 0x6D766C6F reads "mvlo".
std::string FourCC(uint32_t c) {
  std::string s;
  for (int i = 3; i >= 0; i--) s += char((c >> (8 * i)) & 0xFF);
  return s;
}

// A window that keeps every message it gets.
class Recorder : public BWindow {
 public:
  Recorder() : BWindow(BRect(0, 0, 99, 99), "recorder", B_TITLED_WINDOW_LOOK, 0) {}
  // Stores a copy and does not call BWindow's handler, so a message such as B_QUIT_REQUESTED is
  // recorded here without being acted on.
  void MessageReceived(BMessage *m) override { got.push_back(*m); }
  // Searches from the newest message back. The test before the decrement keeps an empty list from
  // being indexed. The result points into got, so it must not be held while more messages can
  // arrive: a growing vector moves its elements.
  const BMessage *Last(uint32_t what) const {
    for (size_t i = got.size(); i-- > 0;)
      if (got[i].what == what) return &got[i];
    return nullptr;
  }
  std::vector<BMessage> got;
};

// Writes one line per item, two spaces of indent per level, and recurses right after an item with
// a submenu, so "Slot 1" at depth 2 stands four spaces in under "Save State". Separators are
// written and left early, before label, code or mark is asked for.
void Dump(BMenu *menu, int depth, std::ostringstream &out) {
  for (int32_t i = 0; i < menu->CountItems(); i++) {
    BMenuItem *item = menu->ItemAt(i);
    out << std::string(size_t(depth) * 2, ' ');
    if (item->IsSeparator()) {
      out << "--\n";
      continue;
    }
    out << item->Label();
    if (item->Message()) out << " '" << FourCC(item->Command()) << "'";
    uint32_t mods = 0;
    // A zero character means the item has no shortcut. The modifiers are fetched but not printed:
    // "Cmd+" is written whatever they are.
    if (char key = item->Shortcut(&mods)) out << " Cmd+" << key;
    if (item->IsMarked()) out << " [x]";
    out << "\n";
    if (item->Submenu()) Dump(item->Submenu(), depth + 1, out);
  }
}

// Base of the menu fixtures. settings is one global record that the code under test changes, so it
// goes back to the defaults before each test; a derived SetUp calls this one first and makes its
// own changes afterwards.
class Menus : public ::testing::Test {
 protected:
  // Before any member window of a derived fixture.
  Menus() { App(); }
  void SetUp() override { SetDefault(&settings); }
};

TEST_F(Menus, TreeLabelsCodesShortcutsAndMarks) {
  // The values are picked to differ from the defaults where possible: mode 1 marks Scanlines
  // instead of Double, drawmode 2 marks Bitmap instead of DirectWindow, and snooze 0 leaves its
  // item bare.
  settings.mode = 1;
  settings.drawmode = 2;
  settings.mute = 1;
  settings.allow = 0;
  settings.vsync = 1;
  settings.extended = 1;
  settings.snooze = 0;
  settings.inactive = 1;
  // The record has to be filled before this line, since the test sends no message that would bring
  // the marks up to date later.
  GameMenuBar bar(BRect(0, 0, 511, 0), "menu_bar", settings);
  std::ostringstream out;
  Dump(&bar, 0, out);
  // One text for the whole tree catches a moved, missing or extra item as well as a wrong label,
  // code, shortcut or mark.
  EXPECT_EQ(out.str(),
            "Game\n"
            "  Load Rom 'mvlo' Cmd+O\n"
            "  --\n"
            "  Reset 'mvre' Cmd+R\n"
            "  Pause Emulation 'rvpa' Cmd+P\n"
            "  --\n"
            "  Rom Info 'mvri' Cmd+D\n"
            "  Save Spc 'sspc' Cmd+S\n"
            "  --\n"
            "  Save State\n"
            "    Slot 1 'sast'\n    Slot 2 'sast'\n    Slot 3 'sast'\n    Slot 4 'sast'\n    Slot 5 'sast'\n"
            "  Load State\n"
            "    Slot 1 'lost'\n    Slot 2 'lost'\n    Slot 3 'lost'\n    Slot 4 'lost'\n    Slot 5 'lost'\n"
            "  --\n"
            "  Exit 'mvex' Cmd+Q\n"
            "Options\n"
            "  Sound\n"
            "    Mute 'mvmu' Cmd+M [x]\n"
            "  Graphics\n"
            "    Double 'mrv1'\n"
            "    Scanlines 'mrv2' [x]\n"
            "    Lcd 'mrv3'\n"
            "    2xSaI 'mrv4'\n"
            "    Super2xSaI 'mrv5'\n"
            "    SuperEagle 'mrv6'\n"
            "    Max Scan(FullScreen only) 'mrv7'\n"
            "  --\n"
            "  Controls\n"
            "    Controller 1 'keb0'\n    Controller 2 'keb1'\n    Controller 3 'keb2'\n"
            "    Controller 4 'keb3'\n    Controller 5 'keb4'\n"
            "    Joysticks Enabled 'mval'\n"
            "  --\n"
            "  Other\n"
            "    Refresh Rate 'lafr'\n"
            "    Vsync 'mvvy' [x]\n"
            "    Extended Height 'mven' [x]\n"
            "    Snooze 'mvoo'\n"
            "    Pause On InActive 'mvac' [x]\n"
            "  Mode\n"
            "    DirectWindow 'mvdi'\n"
            "    Overlay 'mvov'\n"
            "    Bitmap 'mvbi' [x]\n"
            "  FullScreen 'chfu' Cmd+F\n"
            "Help\n"
            "  About BeMrv 'mvab'\n");
  // Slot items carry their slot numbers.
  int32 slot = -1;
  // Slot numbers count from 0 while the labels count from 1: ItemAt(3) is "Slot 4" and carries 3.
  ASSERT_EQ(bar.FindItem("Save State")->Submenu()->ItemAt(3)->Message()->FindInt32("save_slot", &slot), B_OK);
  EXPECT_EQ(slot, 3);
  ASSERT_EQ(bar.FindItem("Load State")->Submenu()->ItemAt(4)->Message()->FindInt32("load_slot", &slot), B_OK);
  EXPECT_EQ(slot, 4);
}

TEST_F(Menus, DefaultsMarkSnoozeInactiveDoubleAndDirectWindow) {
  GameMenuBar bar(BRect(0, 0, 511, 0), "menu_bar", settings);
  EXPECT_TRUE(bar.FindItem(MRV_CMD_SNOOZE)->IsMarked());
  EXPECT_TRUE(bar.FindItem(MRV_CMD_INACTIVE)->IsMarked());
  // SetDefault leaves both modes at 0, so the first item of either radio menu holds the mark.
  EXPECT_EQ(bar.graphics_menu->FindMarked(), bar.graphics_menu->ItemAt(0));
  EXPECT_EQ(bar.mode_menu->FindMarked(), bar.mode_menu->ItemAt(0));
  EXPECT_GT(bar.Bounds().Height(), 0);
}

TEST_F(Menus, OutOfRangeModesFromTheFileMarkNothing) {
  // Seven graphics items serve modes 0 to 6, so 9 lies past the end; -3 lies before the start of
  // the draw modes. Neither may be used as an index or moved to the nearest item.
  settings.mode = 9;
  settings.drawmode = -3;
  GameMenuBar bar(BRect(0, 0, 511, 0), "menu_bar", settings);
  EXPECT_EQ(bar.graphics_menu->FindMarked(), nullptr);
  EXPECT_EQ(bar.mode_menu->FindMarked(), nullptr);
}

// A window's own shortcut and a menu item with the same key: the window keeps it, whichever came
// first, and the item still shows it.
TEST_F(Menus, AWindowShortcutTakesTheKeyFromItsMenuItem) {
  // Both orders are run because the key can be taken at two moments: when the shortcut is added to
  // a window that has the bar, and when the bar joins a window that has the shortcut.
  for (bool bar_first : {true, false}) {
    Recorder window;
    auto *bar = new GameMenuBar(BRect(0, 0, 511, 0), "menu_bar", settings);
    if (bar_first) window.AddChild(bar);
    window.AddShortcut('F', B_COMMAND_KEY, new BMessage(MRV_CMD_FULL_SCREEN));
    if (!bar_first) window.AddChild(bar);
    QAction *full = bar->FindItem(MRV_CMD_FULL_SCREEN)->Action();
    // Qt treats a key held by two active shortcuts as ambiguous and triggers neither as usual. The
    // action therefore gives up its real shortcut, and the key is shown through the part of its
    // text after the tab.
    EXPECT_TRUE(full->shortcut().isEmpty()) << bar_first;
    EXPECT_TRUE(full->text().endsWith("\t" + QKeySequence(Qt::ALT | Qt::Key_F).toString(QKeySequence::NativeText)))
        << full->text().toStdString();
    // Items with keys of their own keep them.
    EXPECT_EQ(bar->FindItem(MRV_CMD_PAUSE)->Action()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_P));
    // The bar is taken out of the window before it is deleted, so that the window is not left with
    // a dead child.
    window.RemoveChild(bar);
    delete bar;
  }
}

TEST_F(Menus, SetItemsAndSetOverlay) {
  GameMenuBar bar(BRect(0, 0, 511, 0), "menu_bar", settings);
  // With false, Double at index 0 stays usable and the six items after it go grey; the loop checks
  // indexes 1 to 6.
  bar.set_items(false);
  EXPECT_TRUE(bar.graphics_menu->ItemAt(0)->IsEnabled());
  for (int i = 1; i < 7; i++) EXPECT_FALSE(bar.graphics_menu->ItemAt(i)->IsEnabled()) << i;
  bar.set_items(true);
  EXPECT_TRUE(bar.graphics_menu->ItemAt(6)->IsEnabled());
  // The first argument greys the Overlay item, the second names the draw mode to mark: 2 is
  // Bitmap.
  bar.set_overlay(false, 2);
  EXPECT_FALSE(bar.mode_menu->ItemAt(1)->IsEnabled());
  EXPECT_EQ(bar.mode_menu->FindMarked(), bar.mode_menu->ItemAt(2));
}

TEST_F(Menus, InvokedItemsPostTheirMessageWithSourceAndIndex) {
  Recorder window;
  auto *bar = new GameMenuBar(BRect(0, 0, 511, 0), "menu_bar", settings);
  window.AddChild(bar);
  BMenuItem *scanlines = bar->graphics_menu->ItemAt(1);
  scanlines->Invoke();
  // Invoke posts its message, so nothing has arrived when it returns. The event loop has to run
  // until the Recorder has it, for five seconds at most.
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return window.Last(fourcc("mrv2")) != nullptr; }, 5000));
  const BMessage *m = window.Last(fourcc("mrv2"));
  int32 index = -1;
  void *source = nullptr;
  ASSERT_EQ(m->FindInt32("index", &index), B_OK);
  EXPECT_EQ(index, 1);  // Scanlines is graphics mode 1
  ASSERT_EQ(m->FindPointer("source", &source), B_OK);
  EXPECT_EQ(source, scanlines);
  // Radio: the chosen item is marked, the other one not.
  EXPECT_TRUE(scanlines->IsMarked());
  EXPECT_FALSE(bar->graphics_menu->ItemAt(0)->IsMarked());
  // A plain item's mark is left to the program.
  BMenuItem *vsync = bar->FindItem(MRV_CMD_VSYNC);
  // vsync is 0 by default, so the mark is off before this call and must still be off after it.
  // GameMenuCommands sets such marks itself once it has changed the flag.
  vsync->Invoke();
  EXPECT_FALSE(vsync->IsMarked());
  window.RemoveChild(bar);
  delete bar;
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

struct FakeTarget : GameCommandTarget {
  // Not owned. The commands post to it, for example the quit request on Escape, so the fixture
  // points it at its Recorder before anything is dispatched.
  Recorder *looper = nullptr;
  // The answers the commands get to their questions. They start as: no game running, overlay
  // present, in a window, full screen possible. Tests change them between commands.
  bool stopped = true, overlay = true, fullscreen = false, has_fullscreen = true;
  // The calls in the order they came, with their arguments as text. Tests compare the whole list
  // where order or absence matters, and the last entry elsewhere.
  std::vector<std::string> calls;
  display_mode chosen{};
  BLooper *Looper() override { return looper; }
  bool Stopped() override { return stopped; }
  // Any nonzero value counts as paused, so 2 does as well as 1.
  bool UserPaused() override { return std::atomic_ref<uint8>(Settings.paused).load() != 0; }
  void TogglePause() override {
    calls.push_back("TogglePause");
    // Not a plain bit flip: any nonzero value goes to 0, so a pause value of 2 is cleared by one
    // toggle.
    Settings.paused = Settings.paused ? 0 : 1;
  }
  void ToggleMute() override {
    calls.push_back("ToggleMute");
    // The fake really flips the flag, because the toggle test compares the item's mark with it
    // afterwards.
    settings.mute = settings.mute ? 0 : 1;
  }
  void SetGraphicsMode(int32_t mode, bool clear) override {
    // Only noted; unlike SetDrawMode below, this leaves the settings record as it was.
    calls.push_back("SetGraphicsMode " + std::to_string(mode) + (clear ? " clear" : ""));
  }
  void SetDrawMode(int32_t mode) override {
    calls.push_back("SetDrawMode " + std::to_string(mode));
    settings.drawmode = int8_t(mode);
  }
  bool HasOverlay() override { return overlay; }
  void SetFullScreenMode(const display_mode &mode) override {
    calls.push_back("SetFullScreenMode");
    chosen = mode;
  }
  void ShowAlert(const char *text) override { calls.push_back(std::string("ShowAlert ") + text); }
  void OpenRomInfo() override { calls.push_back("OpenRomInfo"); }
  void ToggleFullScreen() override {
    calls.push_back("ToggleFullScreen");
    // Without a full-screen mode the call is still noted but the state stays put, which is how the
    // commands can tell that the menu bar must not be moved.
    if (has_fullscreen) fullscreen = !fullscreen;
  }
  bool IsFullScreen() override { return fullscreen; }
  void ShowMenuBar(bool show) override { calls.push_back(show ? "ShowMenuBar" : "HideMenuBar"); }
};

class Commands : public Menus {
 protected:
  void SetUp() override {
    Menus::SetUp();
    // These are globals of the emulator, so what an earlier test left in them would otherwise
    // decide how the first command behaves.
    Settings.paused = 0;
    spc_is_dumping = 0;
    target.looper = &window;
    bar = std::make_unique<GameMenuBar>(BRect(0, 0, 511, 0), "menu_bar", settings);
    commands = std::make_unique<GameMenuCommands>(&target, bar.get());
  }
  void TearDown() override {
    // Both kinds of window report their closing to the Recorder, so they are closed here while it
    // still exists. The short run of the event loop afterwards lets pending messages and deletions
    // through.
    if (commands->config_window) static_cast<mrv_config_window *>(commands->config_window)->Quit();
    if (commands->refresh_window) static_cast<mrv_refresh_window *>(commands->refresh_window)->Quit();
    mrvtest::RunGuiFor(20);
  }
  // As a menu item sends it.
  bool Send(uint32_t what, int32_t index = 0) {
    // Builds the message a menu item would post: "source" is added when the bar has an item with
    // that code, "index" is what the caller passes. Dispatch is called directly, so its effects
    // can be checked on return without running the event loop.
    BMessage m(what);
    if (BMenuItem *item = bar->FindItem(what)) m.AddPointer("source", item);
    m.AddInt32("index", index);
    return commands->Dispatch(&m);
  }
  // Members are destroyed in reverse order: commands goes first, while the bar, the target and the
  // window it was given pointers to are still alive.
  Recorder window;
  FakeTarget target;
  std::unique_ptr<GameMenuBar> bar;
  std::unique_ptr<GameMenuCommands> commands;
};

TEST_F(Commands, PauseFromThePathlessStartClearsAndLeavesTheItemUnmarked) {
  // 2 is neither of the two values a toggle writes, and the item is marked beforehand, so the test
  // sees both the flag and the mark being cleared.
  Settings.paused = 2;
  bar->FindItem(MRV_CMD_PAUSE)->SetMarked(true);
  EXPECT_TRUE(Send(MRV_CMD_PAUSE));
  EXPECT_EQ(Settings.paused, 0);
  EXPECT_FALSE(bar->FindItem(MRV_CMD_PAUSE)->IsMarked());
  EXPECT_TRUE(Send(MRV_CMD_PAUSE));  // not guarded: works while stopped
  EXPECT_EQ(Settings.paused, 1);
  EXPECT_TRUE(bar->FindItem(MRV_CMD_PAUSE)->IsMarked());
  Settings.paused = 0;
}

TEST_F(Commands, AfterConstructionTheMenusFollowTheWindow) {
  // Posted by the install hook once the window is built.
  target.overlay = false;
  settings.drawmode = 0;
  BMessage sync(fourcc("mnsy"));
  // One message brings two things from the program into the menus: the missing overlay greys item
  // 1, and drawmode 0 marks item 0.
  EXPECT_TRUE(commands->Dispatch(&sync));
  EXPECT_FALSE(bar->mode_menu->ItemAt(1)->IsEnabled());
  EXPECT_EQ(bar->mode_menu->FindMarked(), bar->mode_menu->ItemAt(0));
  // The Pause mark is cleared by a reset or slot command (DePause) without a menu message: it
  // is read back when the Game menu opens.
  Send(MRV_CMD_PAUSE);
  ASSERT_TRUE(bar->FindItem(MRV_CMD_PAUSE)->IsMarked());
  // Clears the flag behind the menu's back; the mark is now out of date until the menu opens.
  Settings.paused = 0;
  QMenu *game = bar->FindItem("Game")->Submenu()->Qt();
  // popup returns at once, where exec would wait for the menu to close. Qt emits aboutToShow as
  // the menu opens, before the user can see a stale mark.
  game->popup(QPoint(0, 0));
  mrvtest::RunGuiFor(20);
  game->hide();
  EXPECT_FALSE(bar->FindItem(MRV_CMD_PAUSE)->IsMarked());
}

TEST_F(Commands, TogglesFlipTheFlagAndTheMarkTogether) {
  // Pairs a command code with the flag it must change, so that one loop can cover the six toggles.
  struct Toggle {
    uint32_t code;
    int8_t *flag;
  } toggles[] = {{MRV_CMD_MUTE, &settings.mute},     {MRV_CMD_JOYSTICKS, &settings.allow},
                 {MRV_CMD_VSYNC, &settings.vsync},   {MRV_CMD_EXTENDED, &settings.extended},
                 {MRV_CMD_SNOOZE, &settings.snooze}, {MRV_CMD_INACTIVE, &settings.inactive}};
  for (const Toggle &t : toggles) {
    // Two rounds cover both directions whatever the default is: snooze goes 1, 0, 1 and vsync goes
    // 0, 1, 0.
    for (int round = 0; round < 2; round++) {
      const int8_t before = *t.flag;
      EXPECT_TRUE(Send(t.code)) << FourCC(t.code);
      EXPECT_EQ(*t.flag, before ? 0 : 1) << FourCC(t.code);
      EXPECT_EQ(bar->FindItem(t.code)->IsMarked(), *t.flag != 0) << FourCC(t.code);
    }
  }
  // Extended Height re-applies the graphics mode with a clear.
  settings.mode = 4;
  // Mode 4 is not the default, so the 4 in the noted call can only have come from the settings
  // record.
  Send(MRV_CMD_EXTENDED);
  EXPECT_EQ(target.calls.back(), "SetGraphicsMode 4 clear");
}

TEST_F(Commands, GuardedCommandsWaitForARunningGame) {
  target.stopped = true;
  // True means that the command was recognised, not that it did anything. While the game is
  // stopped the dump flag stays 0 and no call is noted, yet the result is the same as later with a
  // running game.
  EXPECT_TRUE(Send(MRV_CMD_SAVE_SPC));
  EXPECT_EQ(spc_is_dumping, 0);
  EXPECT_TRUE(Send(MRV_CMD_ROM_INFO));
  EXPECT_TRUE(target.calls.empty());
  target.stopped = false;
  EXPECT_TRUE(Send(MRV_CMD_SAVE_SPC));
  EXPECT_EQ(spc_is_dumping, 1);
  EXPECT_TRUE(Send(MRV_CMD_ROM_INFO));
  EXPECT_EQ(target.calls, std::vector<std::string>{"OpenRomInfo"});
  spc_is_dumping = 0;
}

TEST_F(Commands, DrawModesFollowTheIndexAndRespectAMissingOverlay) {
  // Bitmap mode greys graphics item 3 and the switch to DirectWindow at the end enables it again,
  // so the test sees the change both ways.
  EXPECT_TRUE(Send(MRV_CMD_DRAW_BITMAP, 2));
  EXPECT_EQ(target.calls.back(), "SetDrawMode 2");
  EXPECT_EQ(bar->mode_menu->FindMarked(), bar->mode_menu->ItemAt(2));
  EXPECT_FALSE(bar->graphics_menu->ItemAt(3)->IsEnabled());
  target.overlay = false;
  target.calls.clear();
  // Without an overlay the command still counts as handled, but SetDrawMode is not called and the
  // mark stays on Bitmap, the mode really in use.
  EXPECT_TRUE(Send(MRV_CMD_DRAW_OVERLAY, 1));
  EXPECT_TRUE(target.calls.empty());
  EXPECT_EQ(bar->mode_menu->FindMarked(), bar->mode_menu->ItemAt(2));
  EXPECT_TRUE(Send(MRV_CMD_DRAW_DIRECT, 0));
  EXPECT_TRUE(bar->graphics_menu->ItemAt(3)->IsEnabled());
}

TEST_F(Commands, FullScreenMovesTheMenuBarAndDoesNothingWithoutAMode) {
  EXPECT_TRUE(Send(MRV_CMD_FULL_SCREEN));
  // The order matters: the window switches first, and the menu bar then follows the state it
  // reached. If the switch fails, as further down, the bar is left alone.
  EXPECT_EQ(target.calls, (std::vector<std::string>{"ToggleFullScreen", "HideMenuBar"}));
  Send(MRV_CMD_FULL_SCREEN);
  EXPECT_EQ(target.calls.back(), "ShowMenuBar");
  target.has_fullscreen = false;
  target.calls.clear();
  Send(MRV_CMD_FULL_SCREEN);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"ToggleFullScreen"}));
}

TEST_F(Commands, EscapeAskesTheWindowToQuitAndAboutShowsTheBox) {
  BMessage key(B_KEY_DOWN);
  // Key 2 is accepted without effect and key 1 is the one that asks to quit, so exactly one quit
  // request may turn up for the two messages.
  key.AddInt32("key", 2);
  EXPECT_TRUE(commands->Dispatch(&key));
  key.ReplaceInt32("key", 1);
  EXPECT_TRUE(commands->Dispatch(&key));
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return window.Last(B_QUIT_REQUESTED) != nullptr; }, 5000));
  int quits = 0;
  for (const BMessage &m : window.got) quits += m.what == B_QUIT_REQUESTED;
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(Send(MRV_CMD_ABOUT));
  // rfind with position 0 looks at the start of the text only, so a result of 0 means "begins
  // with"; the rest of the box's text is left open.
  EXPECT_EQ(target.calls.back().rfind("ShowAlert BeMrv", 0), 0u) << target.calls.back();
  // The window's own commands stay with the window.
  EXPECT_FALSE(Send(MRV_CMD_RESET));
  EXPECT_FALSE(Send(MRV_CMD_GRAPHICS_0 + 2, 1));
  EXPECT_FALSE(Send(MRV_CMD_LOAD_ROM));
}

TEST_F(Commands, OneKeyWindowAndOneRefreshWindowAtATime) {
  // The offset from MRV_CMD_CONTROLLER_0 is the pad number from 0, and the title counts from 1:
  // offset 2 opens "Controller 3".
  EXPECT_TRUE(Send(MRV_CMD_CONTROLLER_0 + 2));
  ASSERT_NE(commands->config_window, nullptr);
  EXPECT_EQ(commands->config_window->Title(), "Mrv - Controller 3");
  BWindow *first = commands->config_window;
  // A request for another pad while a key window is open must not replace the pointer, or the
  // first window would be lost to the commands.
  EXPECT_TRUE(Send(MRV_CMD_CONTROLLER_0));
  EXPECT_EQ(commands->config_window, first);
  // Its Cancel reports back with 'kequ', which frees the slot.
  static_cast<mrv_config_window *>(first)->View()->Button(MRV_KEYS_CANCEL)->Click();
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return window.Last(MRV_CMD_KEYS_CLOSED) != nullptr; }, 5000));
  // The Recorder keeps messages without passing them on, so the report is handed to the commands
  // by hand. Until they see it, config_window stays set and a new key window would be refused.
  BMessage closed(MRV_CMD_KEYS_CLOSED);
  commands->Dispatch(&closed);
  EXPECT_EQ(commands->config_window, nullptr);

  EXPECT_TRUE(Send(MRV_CMD_REFRESH_RATE));
  ASSERT_NE(commands->refresh_window, nullptr);
  EXPECT_EQ(commands->refresh_window->Title(), "FullScreen - Refresh Rate");
  BWindow *refresh = commands->refresh_window;
  Send(MRV_CMD_REFRESH_RATE);
  EXPECT_EQ(commands->refresh_window, refresh);
  static_cast<mrv_refresh_window *>(refresh)->Quit();
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return window.Last(MRV_CMD_REFRESH_CLOSED) != nullptr; }, 5000));
  BMessage gone(MRV_CMD_REFRESH_CLOSED);
  commands->Dispatch(&gone);
  EXPECT_EQ(commands->refresh_window, nullptr);

  // A choice without its pointer changes nothing; with it the mode is stored.
  BMessage choice(MRV_CMD_REFRESH_CHOICE);
  EXPECT_TRUE(commands->Dispatch(&choice));
  EXPECT_TRUE(target.calls.empty() || target.calls.back() != "SetFullScreenMode");
  display_mode mode = standard_640x480_mode();
  // An unlikely clock value, so that finding it in the target proves that this very mode was
  // passed on.
  mode.timing.pixel_clock = 12345;
  // The message holds an address, not the mode itself, so the mode must live until Dispatch has
  // returned; the fake target then copies it.
  choice.AddPointer("refr_rate", &mode);
  commands->Dispatch(&choice);
  EXPECT_EQ(target.chosen.timing.pixel_clock, 12345u);
}

// ---------------------------------------------------------------------------------------------
// ROM information
// ---------------------------------------------------------------------------------------------

class RomInfo : public Menus {
 protected:
  void SetUp() override {
    Menus::SetUp();
    dir_ = mrvtest::MakeTempDir();
    // Memory and the sound unit are set up before a cartridge is loaded and given back in
    // TearDown. When one of these checks fails, GoogleTest skips the test body but still runs
    // TearDown.
    ASSERT_TRUE(Memory.Init());
    ASSERT_TRUE(MrvInitAPU());
  }
  void TearDown() override {
    Memory.Deinit();
    MrvDeinitAPU();
  }
  void Load(const mrvtest::RomSpec &spec) {
    // The file's name matters: the first information line is checked for "info.sfc".
    const std::string path = dir_ + "/info.sfc";
    mrvtest::WriteFile(path, mrvtest::BuildRom(spec));
    ASSERT_TRUE(Memory.LoadROM(path.c_str()));
  }
  std::string dir_;
};

TEST_F(RomInfo, LinesDescribeTheLoadedCartridge) {
  mrvtest::RomSpec spec;
  spec.maker = "33";
  Load(spec);
  const uint32 header = 0x7FC0;
  // 0x7FC0 is where a LoROM header starts in the image, so this is byte 0x7FDB. It is written
  // after loading because the lines are made from the image when asked for, and it shows up as the
  // 2 in "1.2".
  Memory.rom_image[header + 0x1B] = 2;  // version byte
  auto lines = MrvRomInfoLines();
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0].rfind("File: ", 0), 0u);
  EXPECT_NE(lines[0].find("info.sfc"), std::string::npos);
  EXPECT_EQ(lines[1], "Name: MIRVAK TEST CART");
  EXPECT_EQ(lines[2], "Speed: 20/SlowROM");
  EXPECT_EQ(lines[3], "ROM Map: LoROM");
  EXPECT_EQ(lines[4], "Type: 02");
  // This line and the sizes below are compared with what Memory itself returns, so the test fixes
  // the prefix and the position while the wording stays with Memory.
  EXPECT_EQ(lines[5], std::string("Kart contents: ") + Memory.KartContents());
  EXPECT_EQ(lines[6], std::string("Header ROM Size: ") + Memory.Size());
  EXPECT_EQ(lines[7], "Calculated ROM Size: 8 Mbits");
  EXPECT_EQ(lines[8], std::string("SRAM size: ") + Memory.StaticRAMSize());
  char checksum[64];
  // %04X pads with zeros to four upper-case digits, so 0xA3F would have to read "0A3F".
  std::snprintf(checksum, sizeof checksum, "Actual Checksum: %04X", unsigned(Memory.actual_checksum));
  EXPECT_EQ(lines[9], checksum);
  std::snprintf(checksum, sizeof checksum, "Header Checksum Compliment: %04X",
                unsigned(Memory.header_checksum_complement));
  EXPECT_EQ(lines[11], checksum);
  EXPECT_EQ(lines[12], "Licensee: Nintendo");
  EXPECT_EQ(lines[13], "ROM Version: 1.2");
}

TEST_F(RomInfo, LicenseeFallsBackToTheOldByteForInvalidCodes) {
  mrvtest::RomSpec spec;
  spec.hirom = true;
  spec.map_mode = 0x31;
  Load(spec);
  // Bit 0x10 of the map mode byte stands for fast ROM: 0x31 has it, while the 0x20 of the LoROM
  // test does not and reads as SlowROM.
  EXPECT_EQ(MrvRomInfoLines()[2], "Speed: 31/FastROM");
  EXPECT_EQ(MrvRomInfoLines()[3], "ROM Map: HiROM");
  // The old maker byte is at 0x1A in the header, which starts at 0xFFC0 for HiROM and 0x7FC0 for
  // LoROM. Different values in the two places show which one was read.
  Memory.rom_image[0xFFDA] = 0xC3;
  Memory.rom_image[0x7FDA] = 0x08;  // the LoROM place is not read for a HiROM cartridge
  // Two upper-case hex digits are taken as a number, so "A4" gives 0xA4. "00", a lower-case digit,
  // a letter past F and a space make the code invalid, and the old byte 0xC3 is used instead.
  struct {
    const char *code;
    uint32_t expected;
  } cases[] = {{"33", 0x33}, {"A4", 0xA4}, {"00", 0xC3}, {"1a", 0xC3}, {"G1", 0xC3}, {"3 ", 0xC3}};
  for (const auto &c : cases) {
    // Copies the two characters without the terminator, so nothing after them in Memory is
    // touched.
    std::memcpy(Memory.company_code, c.code, 2);
    EXPECT_EQ(MrvLicenseeCode(), c.expected) << c.code;
  }
  std::memcpy(Memory.company_code, "00", 2);
  EXPECT_EQ(MrvRomInfoLines()[12], "Licensee: Square");
  // A code without a name is shown in decimal, so 0xFF gives 255.
  EXPECT_EQ(MrvLicenseeName(0x02), "Unknown Company 2");
  EXPECT_EQ(MrvLicenseeName(0xFF), "Unknown Company 255");
  EXPECT_EQ(MrvLicenseeName(0x8F), "I''Max");
  EXPECT_EQ(MrvLicenseeName(0x00), "INVALID company");
}

TEST_F(RomInfo, WindowRowsAlternateWhiteAndLightGrey) {
  mrvtest::RomSpec spec;
  Load(spec);
  auto *window = new mrv_rom_window(BRect(200, 200, 500, 500));
  EXPECT_EQ(window->Title(), "rom info");
  mrvtest::RunGuiFor(50);
  auto *list = dynamic_cast<mrv_list_view *>(window->List());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->CountItems(), 14);
  QImage image = list->Surface()->grab().toImage();
  // Near the right edge of rows 1 to 3, whose texts are short (row 0's path may reach there).
  const int x = image.width() - 6;
  // Rows repeat every 21 pixels, with the dividing line on the last one: row 0 ends at 20, and 31,
  // 52 and 73 are the middles of rows 1, 2 and 3.
  EXPECT_EQ(QColor(image.pixel(x, 31)), QColor(245, 245, 245));
  EXPECT_EQ(QColor(image.pixel(x, 52)), QColor(255, 255, 255));
  EXPECT_EQ(QColor(image.pixel(x, 73)), QColor(245, 245, 245));
  EXPECT_EQ(QColor(image.pixel(x, 20)), QColor(0, 0, 0));  // the frames between rows
  window->Quit();
  mrvtest::RunGuiFor(20);
}

// ---------------------------------------------------------------------------------------------
// Refresh rate
// ---------------------------------------------------------------------------------------------

display_mode Mode(uint16_t width, color_space space, uint32_t clock, uint16_t ht, uint16_t vt) {
  // Starting from the standard mode gives the fields that are not parameters usable values. The
  // pixel clock is in kHz, the two totals in pixels and lines.
  display_mode m = standard_640x480_mode();
  m.virtual_width = width;
  m.space = uint32_t(space);
  m.timing.pixel_clock = clock;
  m.timing.h_total = ht;
  m.timing.v_total = vt;
  return m;
}

TEST_F(Menus, RefreshWindowListsThe640WideSixteenBitModes) {
  // The rate is clock * 1000 / (h_total * v_total), cut to a whole number: 25175000 / 420000 is
  // 59.9 and reads "59 Hz". A total of 0 has no rate and gives an empty label instead of a
  // division by zero.
  EXPECT_EQ(MrvRefreshLabel(Mode(640, B_RGB16, 25175, 800, 525)), "59 Hz");
  EXPECT_EQ(MrvRefreshLabel(Mode(640, B_RGB16, 25175, 0, 525)), "");
  // Only entries 1 and 5 qualify. The others fail in turn by width (0 and 2), by colour depth (3)
  // and by totals of 0 (4), so each condition is needed to end up with two items.
  mrvtest::Host().SetModes({Mode(1024, B_RGB32, 65000, 1344, 806), Mode(640, B_RGB16, 25175, 800, 525),
                               Mode(800, B_RGB16, 40000, 1056, 628), Mode(640, B_RGB32, 31500, 832, 520),
                               Mode(640, B_RGB16, 31500, 0, 0), Mode(640, B_RGB16, 31500, 840, 500)});
  Recorder owner;
  auto *w = new mrv_refresh_window(BRect(200, 200, 380, 300), &owner, MRV_CMD_REFRESH_CLOSED);
  ASSERT_NE(w->Field(), nullptr);
  // The window as painted: a light background, and the "Refresh Rate:" label readable on it.
  mrvtest::RunGuiFor(30);
  const QImage shot = w->Widget()->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(255, 255, 255));
  EXPECT_EQ(QColor(shot.pixel(shot.width() - 5, shot.height() - 5)), QColor(255, 255, 255));
  // Counts pixels in the 51 by 41 area where the label is. The limits are wide apart and the
  // counts low, so anti-aliased edges and font differences do not matter.
  int light = 0, dark = 0;
  for (int y = 20; y <= 60; y++)
    for (int x = 20; x <= 70; x++) {
      const int v = qGray(shot.pixel(x, y));
      light += v > 200;
      dark += v < 80;
    }
  EXPECT_GT(light, 500) << "the label's background";
  EXPECT_GT(dark, 10) << "the label's text";
  BMenu *menu = w->Field()->Menu();
  ASSERT_EQ(menu->CountItems(), 2);
  EXPECT_STREQ(menu->ItemAt(0)->Label(), "59 Hz");
  EXPECT_STREQ(menu->ItemAt(1)->Label(), "75 Hz");
  EXPECT_TRUE(menu->ItemAt(0)->IsMarked());
  EXPECT_EQ(w->Field()->ShownLabel(), "59 Hz");
  // The second menu item is entry 5 of the screen's list, so an index into the menu cannot be
  // mistaken for one into the list.
  menu->ItemAt(1)->Invoke();
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return owner.Last(MRV_CMD_REFRESH_CHOICE) != nullptr; }, 5000));
  void *p = nullptr;
  ASSERT_EQ(owner.Last(MRV_CMD_REFRESH_CHOICE)->FindPointer("refr_rate", &p), B_OK);
  display_mode *list = nullptr;
  uint32_t count = 0;
  // The address comparison below relies on the kit handing out the same array on each call, not a
  // fresh copy.
  BScreen().GetModeList(&list, &count);
  EXPECT_EQ(p, &list[5]);  // into the screen's own list
  EXPECT_EQ(w->Field()->ShownLabel(), "75 Hz");
  w->Quit();
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return owner.Last(MRV_CMD_REFRESH_CLOSED) != nullptr; }, 5000));

  // No such mode: an empty menu with nothing marked.
  mrvtest::Host().SetModes({Mode(1024, B_RGB32, 65000, 1344, 806)});
  auto *empty = new mrv_refresh_window(BRect(200, 200, 380, 300), &owner, MRV_CMD_REFRESH_CLOSED);
  ASSERT_NE(empty->Field(), nullptr);
  // The field is still built when no mode fits; it just has no items and shows an empty choice.
  EXPECT_EQ(empty->Field()->Menu()->CountItems(), 0);
  EXPECT_EQ(empty->Field()->ShownLabel(), "");
  empty->Quit();
  mrvtest::RunGuiFor(20);
  // The host is shared between tests, so the made-up mode list is removed again.
  mrvtest::Host().Reset();
}

// The field's label and the pop-up's choice both readable whole, inside the window, whatever the
// rates' widths.
TEST_F(Menus, RefreshWindowShowsItsLabelAndChoiceWhole) {
  // These give "59 Hz", "72 Hz" and "380 Hz": 160000000 / 420000 is 380.9. The three-digit rate is
  // the one most likely to be cut off.
  mrvtest::Host().SetModes({Mode(640, B_RGB16, 25175, 800, 525), Mode(640, B_RGB16, 31500, 832, 520),
                            Mode(640, B_RGB16, 160000, 800, 525)});
  Recorder owner;
  auto *w = new mrv_refresh_window(BRect(200, 200, 380, 300), &owner, MRV_CMD_REFRESH_CLOSED);
  ASSERT_NE(w->Field(), nullptr);
  w->Show();
  mrvtest::RunGuiFor(30);
  // The kit's field wraps Qt widgets, and its label and button are looked up by type to measure
  // what is really on the screen.
  QLabel *label = w->Field()->Widget()->findChild<QLabel *>();
  QPushButton *popup = w->Field()->Widget()->findChild<QPushButton *>();
  ASSERT_NE(label, nullptr);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(label->text().toStdString(), "Refresh Rate:");
  const QRect window = w->Widget()->rect();
  for (int i = 0; i < 3; i++) {
    w->Field()->Menu()->ItemAt(i)->SetMarked(true);
    mrvtest::RunGuiFor(20);
    // Adds the rate on show to the failures below, which would otherwise look alike in the three
    // rounds.
    SCOPED_TRACE(popup->text().toStdString());
    // horizontalAdvance is the width of the text as drawn; a contents area narrower than that
    // would clip it.
    EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()));
    EXPECT_GE(popup->width(), popup->minimumSizeHint().width());
    EXPECT_GE(popup->width(), popup->fontMetrics().horizontalAdvance(popup->text()) + 16);
    for (QWidget *part : {static_cast<QWidget *>(label), static_cast<QWidget *>(popup)}) {
      // A widget's own rectangle starts at 0,0, so both parts are moved into window coordinates
      // before they are compared with the window.
      const QRect r(part->mapTo(w->Widget(), QPoint(0, 0)), part->size());
      EXPECT_TRUE(window.contains(r)) << "outside the window";
      EXPECT_GE(r.left(), 20);
    }
    // label->width() is one pixel past the label's last column, and the + 1 lets the two parts
    // touch but not overlap.
    EXPECT_LT(label->mapTo(w->Widget(), QPoint(label->width(), 0)).x(), popup->mapTo(w->Widget(), QPoint(0, 0)).x() + 1);
  }
  w->Quit();
  mrvtest::RunGuiFor(20);
  mrvtest::Host().Reset();
}

// ---------------------------------------------------------------------------------------------
// Key assignment
// ---------------------------------------------------------------------------------------------

class KeyWindow : public Menus {
 protected:
  void SetUp() override {
    Menus::SetUp();
    // input_table is global and read by the open window, so an entry left pressed by an earlier
    // test would be taken as a key at once.
    for (auto &e : input_table) e.value.store(0);
    // Entry 0 is what a cleared assignment refers to, so its name appears on labels after Clear.
    // The other names belong to the entries the tests press.
    input_table[0].name = "Nothing";
    input_table[76].name = "Z";
    input_table[77].name = "X";
    input_table[80].name = "B";
    input_table[135].name = "Joy 1 Button 4";
    // The window gets the addresses of the key row and of the joystick flag: Ok writes into
    // settings.keys[0], and a later change of settings.allow takes effect while the window is
    // open.
    window = new mrv_config_window("Mrv - Controller 1", settings.keys[0], &owner, MRV_CMD_KEYS_CLOSED,
                                   input_table, &settings.allow);
    view = window->View();
    window->Activate();
    ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return window->IsActive(); }, 5000));
  }
  void TearDown() override {
    // Tests that end with Ok have already closed the window; a second Quit on it is avoided by
    // looking for its closing report.
    if (!owner.Last(MRV_CMD_KEYS_CLOSED)) window->Quit();
    mrvtest::RunGuiFor(20);
    for (auto &e : input_table) e.value.store(0);
  }
  // Presses an input and lets the window take it (the pulse, then the 200 ms wait).
  // The other keys are let go while the chosen one waits.
  void Press(std::initializer_list<int> entries) {
    for (int e : entries) input_table[e].value.store(1);
    mrvtest::RunGuiUntil([&] { return view->Pending(); }, 3000);
    // The lowest entry is the one the window picks, so it stays pressed through the wait while the
    // others are released.
    const int lowest = *std::min_element(entries.begin(), entries.end());
    for (int e : entries)
      if (e != lowest) input_table[e].value.store(0);
    // The wait is not checked here. The picked entry is left at 1, because resetting it is the
    // window's job and the tests look for that.
    mrvtest::RunGuiUntil([&] { return !view->Pending(); }, 3000);
  }
  Recorder owner;
  mrv_config_window *window = nullptr;
  mrv_input_view *view = nullptr;
};

TEST_F(KeyWindow, ShowsTheAssignmentsAndTakesAKeyIntoTheFocusedLabel) {
  EXPECT_EQ(window->Title(), "Mrv - Controller 1");
  // A label shows the name from input_table at the assigned index, not the number itself.
  EXPECT_STREQ(view->Label(0)->Text(), input_table[settings.keys[0][0]].name.c_str());
  // At first the view has the focus: the key is used up but not assigned.
  const uint32 before = view->Working(0);
  Press({76});
  EXPECT_EQ(input_table[76].value.load(), 0);
  EXPECT_EQ(view->Working(0), before);
  // Click Up, press Z: Up shows "Z", the focus moves to Down.
  view->Label(0)->MouseDown(BPoint(3, 3));
  Press({76});
  EXPECT_STREQ(view->Label(0)->Text(), "Z");
  EXPECT_EQ(view->Working(0), 76u);
  EXPECT_TRUE(view->Label(1)->IsFocus());
  EXPECT_EQ(input_table[76].value.load(), 0);
  // Two at once: the lower entry wins.
  Press({80, 77});
  EXPECT_EQ(view->Working(1), 77u);
  // Joystick entries only with Joysticks Enabled.
  settings.allow = 0;
  input_table[135].value.store(1);
  // To show that nothing happens, the test has to wait longer than the 200 ms hold. Pending could
  // be over again by then, so the assignment is checked as well.
  mrvtest::RunGuiFor(350);
  EXPECT_FALSE(view->Pending());
  EXPECT_EQ(view->Working(2), uint32(settings.keys[0][2]));
  settings.allow = 1;
  Press({135});
  EXPECT_EQ(view->Working(2), 135u);
  // Ok stores them into the settings record and reports back.
  view->Button(MRV_KEYS_OK)->Click();
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return owner.Last(MRV_CMD_KEYS_CLOSED) != nullptr; }, 5000));
  // The three values follow the focus: Up took 76, Down took 77, and the third label took 135 once
  // joysticks were allowed.
  EXPECT_EQ(settings.keys[0][0], 76);
  EXPECT_EQ(settings.keys[0][1], 77);
  EXPECT_EQ(settings.keys[0][2], 135);
}

// The window as painted: the controller picture with every label's box on its button, the
// button's name on the button above the box; and no close button, since only Ok and Cancel close.
TEST_F(KeyWindow, EveryLabelSitsOnItsNamedButton) {
  mrvtest::RunGuiFor(30);
  const QImage shot = window->Widget()->grab().toImage();
  // A point on the pad away from its buttons, used below as the colour a button must stand out
  // from.
  const QColor body = QColor(shot.pixel(250, 200));
  EXPECT_NE(body, QColor(255, 255, 255)) << "the pad's body";
  for (int i = 0; i < 12; i++) {
    const MrvPadPlace &p = kMrvPadPlaces[i];
    const int left = int(p.left), top = int(p.top);
    // The label lies where the picture has its box.
    EXPECT_EQ(view->Label(i)->Frame().left, p.left) << p.text;
    EXPECT_EQ(view->Label(i)->Frame().top, p.top) << p.text;
    // The button's own colour in the strip above the box, and its name written there.
    const QColor button = QColor(shot.pixel(left + kMrvPadLabelWidth - 3, top - 12));
    // If the button's colour were paper or body here, the box would not lie on its button. The
    // sample is taken near the right end of the strip, away from the name at its left.
    EXPECT_NE(button, QColor(255, 255, 255)) << p.text;
    EXPECT_NE(button, body) << p.text;
    // Counts pixels that differ from the button's colour in an 18 by 10 area above the box. More
    // than 4 of the 180 means that something is written there, whatever the font.
    int name = 0;
    for (int y = top - 11; y < top - 1; y++)
      for (int x = left + 2; x < left + 20; x++) name += QColor(shot.pixel(x, y)) != button;
    EXPECT_GT(name, 4) << p.text << ": no name on the button";
    // Inside the box the key's name is readable: white under it.
    EXPECT_EQ(QColor(shot.pixel(left + 50, top + 17)), QColor(255, 255, 255)) << p.text;
  }
  const Qt::WindowFlags flags = window->Widget()->windowFlags();
  // Qt honours single title-bar hints only together with CustomizeWindowHint, so both flags are
  // checked.
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
}

// The whole pad inside the window, clear of the Ok, Cancel and Clear buttons; the four direction
// boxes on the arms of the cross, and A's box inside the pad's outline.
TEST_F(KeyWindow, ThePadShowsWholeWithEachBoxOnItsButton) {
  mrvtest::RunGuiFor(30);
  const QImage shot = window->Widget()->grab().toImage();
  const QColor paper(255, 255, 255);
  auto at = [&](int x, int y) { return QColor(shot.pixel(x, y)); };
  const int w = shot.width(), h = shot.height();
  // A pad cut off by the window would leave colour on an outermost row or column. ASSERT ends the
  // test at the first such pixel, so a shifted picture does not print hundreds of failures.
  for (int x = 0; x < w; x++) {
    ASSERT_EQ(at(x, 0), paper) << "top edge, column " << x;
    ASSERT_EQ(at(x, h - 1), paper) << "bottom edge, column " << x;
  }
  for (int y = 0; y < h; y++) {
    ASSERT_EQ(at(0, y), paper) << "left edge, row " << y;
    ASSERT_EQ(at(w - 1, y), paper) << "right edge, row " << y;
  }
  for (uint32_t code : {MRV_KEYS_OK, MRV_KEYS_CANCEL, MRV_KEYS_CLEAR}) {
    // Walks a margin of three pixels around the button; the lower limit is held inside the image
    // for a button near the bottom edge.
    const BRect f = view->Button(code)->Frame();
    for (int x = int(f.left) - 3; x <= int(f.right) + 3; x++)
      for (int y = int(f.top) - 3; y <= std::min(h - 1, int(f.bottom) + 3); y++) {
        // Skips the button itself, which may have any colour, and leaves the margin around it.
        if (x >= f.left && x <= f.right && y >= f.top && y <= f.bottom) continue;
        ASSERT_EQ(at(x, y), paper) << view->Button(code)->Label() << " at " << x << "," << y;
      }
  }
  // The cross's middle lies between the four boxes: below Up, above Down, between Left and Right.
  const MrvPadPlace &up = kMrvPadPlaces[K_UP], &left = kMrvPadPlaces[K_LEFT];
  // Takes the column from the middle of Up's box and the row from the middle of Left's, which meet
  // in the centre of the cross.
  const QColor cross = at(int(up.left) + kMrvPadLabelWidth / 2, int(left.top) + kMrvPadLabelHeight / 2);
  // If this were blank paper, the comparisons below would also pass with no cross drawn at all.
  ASSERT_NE(cross, paper);
  const int strip = 13;  // the button's name above its box
  // For the upright arm six points are checked per box, three pixels to its left and right, from
  // the top of the name strip down to the lower edge.
  for (int b : {K_UP, K_DOWN}) {
    const MrvPadPlace &p = kMrvPadPlaces[b];
    for (int y : {int(p.top) - strip, int(p.top) + kMrvPadLabelHeight / 2, int(p.top) + kMrvPadLabelHeight})
      for (int x : {int(p.left) - 3, int(p.left) + kMrvPadLabelWidth + 3})
        EXPECT_EQ(at(x, y), cross) << p.text << " beside its box at " << x << "," << y;
  }
  // The level arm is checked the other way round: points above the name strip and below the box,
  // at its left end, middle and right end.
  for (int b : {K_LEFT, K_RIGHT}) {
    const MrvPadPlace &p = kMrvPadPlaces[b];
    for (int x : {int(p.left), int(p.left) + kMrvPadLabelWidth / 2, int(p.left) + kMrvPadLabelWidth})
      for (int y : {int(p.top) - strip - 3, int(p.top) + kMrvPadLabelHeight + 3})
        EXPECT_EQ(at(x, y), cross) << p.text << " above or below its box at " << x << "," << y;
  }
  // A has the pad's outline close by on its right, so the column just past the box is checked
  // there.
  const MrvPadPlace &a = kMrvPadPlaces[K_A];
  for (int y : {int(a.top) - strip, int(a.top) + kMrvPadLabelHeight, int(a.top) + kMrvPadLabelHeight + 3})
    EXPECT_NE(at(int(a.left) + kMrvPadLabelWidth + 1, y), paper) << "A's right side at row " << y;
}

TEST_F(KeyWindow, AfterSelectNoLabelHasTheFocus) {
  view->Label(11)->MouseDown(BPoint(3, 3));
  Press({76});
  EXPECT_EQ(view->Working(11), 76u);
  // Label 11 is the last one, so the focus has no next label. It must neither wrap round to the
  // first nor stay, or the next key would overwrite an assignment.
  for (int i = 0; i < 12; i++) EXPECT_FALSE(view->Label(i)->IsFocus()) << i;
  const uint32 down = view->Working(1);
  Press({77});
  EXPECT_EQ(view->Working(1), down);
  EXPECT_EQ(view->Working(11), 76u);
}

TEST_F(KeyWindow, ClearThenOkStoresZerosAndCancelKeepsTheOldKeys) {
  int32_t saved[12];
  // A copy of pad 2's keys. Comparing it after Ok shows that pad 1's window wrote no further than
  // its own twelve entries.
  std::memcpy(saved, settings.keys[1], sizeof saved);
  view->Button(MRV_KEYS_CLEAR)->Click();
  // The click works through messages, so the test waits for its result; the first and last entries
  // stand for the whole row.
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return view->Working(0) == 0 && view->Working(11) == 0; }, 5000));
  EXPECT_STREQ(view->Label(5)->Text(), "Nothing");
  view->Button(MRV_KEYS_OK)->Click();
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return owner.Last(MRV_CMD_KEYS_CLOSED) != nullptr; }, 5000));
  for (int i = 0; i < 12; i++) EXPECT_EQ(settings.keys[0][i], 0) << i;
  EXPECT_EQ(std::memcmp(saved, settings.keys[1], sizeof saved), 0);

  // Cancel: a second window for pad 2, edited, then dropped.
  Recorder owner2;
  // A Recorder of its own is needed: the first one already holds a closing report, and waiting on
  // it would succeed at once.
  auto *second = new mrv_config_window("Mrv - Controller 2", settings.keys[1], &owner2, MRV_CMD_KEYS_CLOSED,
                                       input_table, &settings.allow);
  second->View()->Button(MRV_KEYS_CLEAR)->Click();
  // Cancel is clicked after the cleared keys are in the working copy, so that there is an edit for
  // it to drop.
  mrvtest::RunGuiUntil([&] { return second->View()->Working(0) == 0; }, 5000);
  second->View()->Button(MRV_KEYS_CANCEL)->Click();
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return owner2.Last(MRV_CMD_KEYS_CLOSED) != nullptr; }, 5000));
  EXPECT_EQ(std::memcmp(saved, settings.keys[1], sizeof saved), 0);
}

TEST_F(KeyWindow, AssignmentsOutsideTheTableShowNoName) {
  // -5, 512 and 100000 lie outside the table and must give an empty label instead of a read beyond
  // it; 76 shows that valid entries still get their names.
  int32_t keys[12] = {76, -5, 512, 100000, 0, 0, 0, 0, 0, 0, 0, 0};
  view->SetKeys(keys);
  EXPECT_STREQ(view->Label(0)->Text(), "Z");
  EXPECT_STREQ(view->Label(1)->Text(), "");
  EXPECT_STREQ(view->Label(2)->Text(), "");
  EXPECT_STREQ(view->Label(3)->Text(), "");
  view->SetKeys(settings.keys[0]);
}

// ---------------------------------------------------------------------------------------------
// The real main window
// ---------------------------------------------------------------------------------------------

// Warnings Qt prints while a test runs.
std::vector<std::string> qt_messages;
// Qt takes a plain function as message handler, with no room for a context pointer, which is why
// the collected texts are in a global.
void KeepMessage(QtMsgType, const QMessageLogContext &, const QString &text) {
  qt_messages.push_back(text.toStdString());
}

// Keys as the user types them: to the open menu, else to the focused widget of the window.
void Type(mrv_main_window *win, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // An open menu comes first because it gets the keyboard even while another widget has the focus.
  // The window itself is the last resort when nothing has the focus.
  QWidget *to = QApplication::activePopupWidget();
  if (!to) to = QApplication::focusWidget();
  if (!to) to = win->Widget();
  QTest::keyClick(to, Qt::Key(key), mods);
  mrvtest::RunGuiFor(30);
}

TEST(MainWindowMenus, AfterAMenuClosesTheKeysGoBackAndAltFHasOneOwner) {
  BApplication *previous = App();
  // Set before mrv_app is built, so that its start and its end work on a temporary settings folder
  // and not on the user's own.
  mrvtest::UseTempSettingsDirectory();
  auto app = std::make_unique<mrv_app>();
  mrv_main_window *win = app->main_window;
  win->Activate();
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win->IsActive(); }, 5000));
  ASSERT_TRUE(win->HasFullScreenMode());
  qt_messages.clear();
  QtMessageHandler old = qInstallMessageHandler(KeepMessage);
  QMenuBar *bar = GameMenuCommands::MenuBar()->Bar();
  QAction *options = GameMenuCommands::MenuBar()->FindItem("Options")->Submenu()->Qt()->menuAction();
  // The second round shows that opening and closing the menu once leaves nothing behind that
  // changes focus or shortcuts.
  for (int round = 0; round < 2; round++) {
    // Click Options, Escape: the menu closes.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(options).center());
    ASSERT_TRUE(mrvtest::RunGuiUntil([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
    Type(win, Qt::Key_Escape);
    ASSERT_TRUE(mrvtest::RunGuiUntil([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
    // The D-pad's Down is the game's again: no menu opens.
    Type(win, Qt::Key_Down);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "round " << round;
    // Closes a menu that should not have opened, so that one failure does not send the following
    // Alt+F to the wrong place.
    if (QApplication::activePopupWidget()) Type(win, Qt::Key_Escape);
    EXPECT_FALSE(bar->hasFocus()) << "round " << round;
    // Alt+F goes full screen and comes back, with no complaint from Qt.
    Type(win, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(mrvtest::RunGuiUntil([&] { return win->IsFullScreen(); }, 3000)) << "round " << round;
    Type(win, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(mrvtest::RunGuiUntil([&] { return !win->IsFullScreen(); }, 3000)) << "round " << round;
  }
  // Qt's earlier handler is put back before the collected messages are examined. A key with two
  // owners would have made Qt print a warning containing "Ambiguous".
  qInstallMessageHandler(old);
  for (const std::string &m : qt_messages) EXPECT_EQ(m.find("Ambiguous"), std::string::npos) << m;
  // The item still shows its key.
  EXPECT_NE(GameMenuCommands::MenuBar()->FindItem(MRV_CMD_FULL_SCREEN)->Action()->text().toStdString().find("F"),
            std::string::npos);
  // Nothing has asked the window to quit in this test, so it is deleted here, before its
  // application.
  delete app->main_window;
  app.reset();
  be_app = previous;
}

TEST(MainWindowMenus, TheWindowCarriesTheMenuBarAndItsCommandsArrive) {
  BApplication *previous = App();
  mrvtest::UseTempSettingsDirectory();
  auto app = std::make_unique<mrv_app>();
  mrv_main_window *win = app->main_window;
  ASSERT_NE(win, nullptr);
  GameMenuBar *bar = GameMenuCommands::MenuBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Window(), win);
  EXPECT_STREQ(bar->Name(), "menu_bar");
  EXPECT_GT(win->MenuBarHeight(), 0);
  EXPECT_EQ(win->MenuBarHeight(), int32(bar->Bounds().Height()));
  // A toggle through the window's dispatch: flag and mark together.
  const int8_t vsync = settings.vsync;
  // Goes the whole way from the item through the window's queue to the commands, so the flag
  // changes only once the event loop runs.
  bar->FindItem(MRV_CMD_VSYNC)->Invoke();
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return settings.vsync != vsync; }, 5000));
  EXPECT_EQ(bar->FindItem(MRV_CMD_VSYNC)->IsMarked(), settings.vsync != 0);
  // Scanlines reaches the window's graphics mode as mode 1.
  bar->graphics_menu->ItemAt(1)->Invoke();
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return settings.mode == 1; }, 5000));
  // Guarded while no game runs: no ROM information window opens.
  auto rom_windows = [] {
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) n += w->isVisible() && w->windowTitle() == "rom info";
    return n;
  };
  // Compared with an earlier count, not with zero, so that a ROM window from another test does not
  // matter.
  const int before = rom_windows();
  bar->FindItem(MRV_CMD_ROM_INFO)->Invoke();
  mrvtest::RunGuiFor(50);
  EXPECT_EQ(rom_windows(), before);
  // Escape, not taken by a view, quits through the window's quit request: the application
  // closes its windows.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
  // The quit request it sets off travels through the queue and is waited for below.
  QCoreApplication::sendEvent(win->Widget(), &escape);
  // The window may be gone by now, so the question goes to the application and win is not used to
  // answer it.
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return !app->HasWindow(win); }, 10000));
  app.reset();
  be_app = previous;
}

}  // namespace
