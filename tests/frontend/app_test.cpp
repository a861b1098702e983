// The whole application offscreen with cartridges of ours: start, title, frames, pause, the next
// cartridge replacing the last, bad files, quitting, and sound through SDL's disk driver.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <functional>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <thread>

#include "core/globals.h"
#include "core/host.h"
#include "core/memmap.h"
#include "gfx/gfx.h"
#include "sound/soundux.h"
#include "core/ppu.h"
#include "frontend/mrv_app.h"
#include "frontend/mrv_input.h"
#include "frontend/mrv_main_window.h"
#include "frontend/mrv_settings.h"
#include "frontend/system_menu_bar.h"
#include "kit/SoundPlayer.h"
#include "tests/support/frontend_app.h"
#include "tests/support/paths.h"
#include "tests/support/process.h"
#include "tests/support/rom_builder.h"

namespace {

bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

uint8 Paused() { return std::atomic_ref<uint8>(Settings.paused).load(); }

class App : public ::testing::Test {
 protected:
  void SetUp() override {
    config = mrvtest::UseTempSettingsDirectory();
    mrvtest::Host().Reset();
    snapshots = config + "/mirvak/snapshots";
    demo = mrvtest::BuiltPath("demo.sfc");
    if (!mrvtest::FileExists(demo)) GTEST_SKIP() << "demo cartridge not built: " << demo;
    carts = mrvtest::MakeTempDir();
  }
  void Start() {
    app = std::make_unique<mrv_app>();
    win = app->main_window;
    ASSERT_NE(win, nullptr);
  }
  void TearDown() override {
    if (app && app->main_window) delete app->main_window;
    app.reset();
  }
  // As the open panel and the application send it; B_SIMPLE_DATA as a drop on the window does.
  void Open(const std::string &path, uint32 what = B_REFS_RECEIVED) {
    BMessage refs(what);
    entry_ref ref(path);
    refs.AddRef("refs", &ref);
    win->PostMessage(&refs);
  }
  // A LoROM cartridge with 8 KB of battery RAM.
  std::string BatteryCart(const std::string &name) {
    mrvtest::RomSpec spec;
    spec.name = "MIRVAK BATTERY";
    std::string path = carts + "/" + name + ".sfc";
    mrvtest::WriteFile(path, mrvtest::BuildRom(spec));
    return path;
  }
  bool FramesAdvance(uint64 count = 3) {
    const uint64 start = MrvFramesPresented();
    return mrvtest::RunGuiUntil([&] { return MrvFramesPresented() >= start + count; });
  }
  std::string config, snapshots, demo, carts;
  std::unique_ptr<mrv_app> app;
  mrv_main_window *win = nullptr;
};

TEST_F(App, PlaysACartridgeWithItsTitle) {
  Start();
  EXPECT_EQ(win->Title(), "Mirvak");
  EXPECT_TRUE(win->Stopped());
  Open(demo);
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win->Title() != "Mirvak"; }));
  EXPECT_EQ(win->Title(), "\"MIRVAK DEMO\" Mirvak: " + std::string(kMirvakVersion));
  EXPECT_TRUE(win->Running());
  ASSERT_TRUE(FramesAdvance(5));
  main_locker.Lock();
  EXPECT_EQ(GFX.pitch, 1024u);
  EXPECT_NE(GFX.main_depth, nullptr);
  EXPECT_NE(GFX.sub_screen_depth, nullptr);
  main_locker.Unlock();
  // The picture reached the window's frame buffer: not all black.
  const auto pic = mrvtest::Host().Shown(win);
  bool lit = false;
  for (uint8 b : pic.bytes) lit |= b != 0;
  EXPECT_TRUE(lit);
}

TEST_F(App, NextCartridgeReplacesTheLastAndWritesItsBatteryRam) {
  Start();
  const std::string first = BatteryCart("alpha");
  Open(first);
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win->Running(); }));
  ASSERT_TRUE(FramesAdvance());
  EXPECT_FALSE(Exists(snapshots + "/alpha.srm"));
  Open(demo);
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win->Title().find("MIRVAK DEMO") != std::string::npos; }));
  // Written while the first was released, before the second loaded.
  EXPECT_TRUE(Exists(snapshots + "/alpha.srm"));
  ASSERT_TRUE(FramesAdvance());
  EXPECT_LE(mrvtest::Host().MaxOpenPlayers(), 1);
}

// The visible alert, or null.
QMessageBox *ShownAlert() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) return box;
  return nullptr;
}

// Waits for the alert that names file and gives why; closes it. The alert's text, or "".
std::string TakeAlert(const std::string &file) {
  QMessageBox *box = nullptr;
  mrvtest::RunGuiUntil([&] { return (box = ShownAlert()) != nullptr; }, 10000);
  if (!box) return "";
  const std::string text = box->text().toStdString();
  box->done(0);
  mrvtest::RunGuiUntil([&] { return ShownAlert() == nullptr; }, 5000);
  return text.find(file) == std::string::npos ? "(names another file) " + text : text;
}

TEST_F(App, FileThatDoesNotLoadLeavesTheIdleWindowIdle) {
  Start();
  Open(carts + "/no such file.sfc");
  EXPECT_NE(TakeAlert("no such file.sfc").find("No such file or directory"), std::string::npos);
  const std::string garbage = carts + "/garbage.sfc";
  mrvtest::WriteFile(garbage, std::vector<uint8>(100, 0x5A));
  Open(garbage);
  EXPECT_NE(TakeAlert("garbage.sfc").find("smaller than 8 KB"), std::string::npos);
  EXPECT_TRUE(win->Stopped());
  EXPECT_EQ(win->Title(), "Mirvak");
  // Guarded commands do nothing while idle; pause still toggles.
  const uint64 frames = MrvFramesPresented();
  win->PostMessage(MSG_RESET);
  win->PostMessage(MSG_PAUSE);
  // The window takes its messages in order: once the pause shows, the reset was handled too.
  EXPECT_TRUE(mrvtest::RunGuiUntil([] { return Paused() == 1; }));
  EXPECT_EQ(MrvFramesPresented(), frames);
}

// Files that are no cartridge, opened while a game runs: the alert gives the loader's reason,
// and the game goes on where it was (its work RAM and battery RAM as they were, not reset).
TEST_F(App, FileThatDoesNotLoadLeavesTheRunningGameRunning) {
  Start();
  settings.inactive = 0;  // the game runs on while the alert is active
  const std::string cart = BatteryCart("gamma");
  Open(cart);
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win->Running(); }));
  ASSERT_TRUE(FramesAdvance());
  const std::string title = win->Title();
  main_locker.Lock();
  for (int i = 0; i < 4; i++) {
    Memory.work_ram[0x1F000 + i] = uint8(0xA0 + i);
    Memory.sram_data[i] = uint8(0xC0 + i);
  }
  main_locker.Unlock();

  struct Case {
    const char *name;
    std::function<void(const std::string &)> make;
    const char *why;
  };
  const std::vector<Case> cases = {
      {"notes.txt", [](const std::string &p) { std::ofstream(p) << "milk\neggs\n"; },
       "Cartridge image is empty or smaller than 8 KB."},
      {"empty.sfc", [](const std::string &p) { std::ofstream{p}; },
       "Cartridge image is empty or smaller than 8 KB."},
      {"folder.sfc", [](const std::string &p) { mkdir(p.c_str(), 0755); }, "It is a directory."},
      {"broken.zip",
       [](const std::string &p) {
         std::vector<uint8> bytes(20000, 0x33);
         std::memcpy(bytes.data(), "PK\x03\x04", 4);
         mrvtest::WriteFile(p, bytes);
       },
       "not a ZIP archive that can be read"},
      {"cut.sfc.gz",
       [](const std::string &p) {
         // A gzip header and a few bytes of a stream that ends at once.
         mrvtest::WriteFile(p, {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0x00, 0x03, 0x4B, 0x4C});
       },
       "compressed data are damaged"},
      {"gone.sfc", [](const std::string &) {}, "No such file or directory"},
  };
  bool dropped = false;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = carts + "/" + c.name;
    c.make(path);
    // Opened and dropped by turns.
    Open(path, dropped ? B_SIMPLE_DATA : B_REFS_RECEIVED);
    dropped = !dropped;
    const std::string text = TakeAlert(c.name);
    EXPECT_NE(text.find(c.why), std::string::npos) << text;
    ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win->Running(); }));
    EXPECT_EQ(win->Title(), title);
    ASSERT_TRUE(FramesAdvance());
    main_locker.Lock();
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(Memory.work_ram[0x1F000 + i], 0xA0 + i);
      EXPECT_EQ(Memory.sram_data[i], 0xC0 + i);
    }
    main_locker.Unlock();
  }
  // A file that loads still replaces the game.
  Open(demo);
  EXPECT_TRUE(mrvtest::RunGuiUntil([&] { return win->Title().find("MIRVAK DEMO") != std::string::npos; }));
  EXPECT_EQ(ShownAlert(), nullptr);
}

// A relative path on the command line is the shell's, though the program then changes folder;
// a second file there that does not load leaves the first running. The open panel starts at
// home and then in the folder of the last file opened.
TEST_F(App, CommandLinePathIsReadAgainstTheShellsFolder) {
  const std::string home = mrvtest::MakeTempDir();
  setenv("HOME", home.c_str(), 1);
  BatteryCart("delta");
  std::ofstream(carts + "/notes.txt") << "not a cartridge\n";
  char shell_dir[PATH_MAX];
  ASSERT_NE(getcwd(shell_dir, sizeof shell_dir), nullptr);
  ASSERT_EQ(chdir(carts.c_str()), 0);
  char arg0[] = "mirvak", arg1[] = "delta.sfc", arg2[] = "notes.txt";
  char *argv[] = {arg0, arg1, arg2, nullptr};
  app = std::make_unique<mrv_app>(3, argv);
  win = app->main_window;
  ASSERT_NE(win, nullptr);
  auto canonical = [](const std::string &p) { return std::filesystem::weakly_canonical(p).string(); };
  EXPECT_EQ(canonical(win->Panel()->PanelDirectory()), canonical(home));
  std::string title, panel, alert;
  QTimer poll;
  int waited = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QMessageBox *box = ShownAlert();
    if ((box && win->Running()) || ++waited > 2000) {
      poll.stop();
      title = win->Title();
      panel = win->Panel()->PanelDirectory();
      if (box) alert = box->text().toStdString();
      win->PostMessage(B_QUIT_REQUESTED);
    }
  });
  poll.start(10);
  EXPECT_EQ(app->Run(), 0);
  ASSERT_EQ(chdir(shell_dir), 0);
  EXPECT_EQ(title, "\"MIRVAK BATTERY\" Mirvak: " + std::string(kMirvakVersion));
  EXPECT_NE(alert.find("notes.txt"), std::string::npos) << alert;
  EXPECT_NE(alert.find("smaller than 8 KB"), std::string::npos) << alert;
  EXPECT_EQ(canonical(panel), canonical(carts));
}

// SIGINT, SIGTERM and SIGHUP end the program as Exit does: settings and battery RAM written.
TEST_F(App, QuitSignalsWriteSettingsAndBatteryRam) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    config = mrvtest::UseTempSettingsDirectory();
    Start();
    const std::string name = "sig" + std::to_string(sig);
    Open(BatteryCart(name));
    ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win->Running(); }));
    ASSERT_TRUE(FramesAdvance());
    ASSERT_EQ(kill(getpid(), sig), 0);
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(app->main_window, nullptr);
    EXPECT_TRUE(Exists(config + "/mirvak/_mrv_settings"));
    EXPECT_TRUE(Exists(config + "/mirvak/snapshots/" + name + ".srm"));
    app.reset();
  }
}

// With no display the program says so in one line and exits with status 1, for no display
// named, one that cannot be reached and a platform that does not start.
TEST(NoDisplay, OneLineAndStatusOne) {
  const std::string program = mrvtest::BuiltPath("mirvak");
  if (!mrvtest::FileExists(program)) GTEST_SKIP() << "program not built: " << program;
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "DISPLAY is not set"},
      {{"DISPLAY=:9876"}, "cannot connect to the display \":9876\""},
      {{"QT_QPA_PLATFORM=no-such-platform"}, "the platform \"no-such-platform\" did not start"},
  };
  for (const auto &[env, why] : cases) {
    SCOPED_TRACE(why);
    std::vector<std::string> args = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"};
    for (const std::string &e : env) args.push_back(e);
    args.push_back(program);
    args.push_back(mrvtest::BuiltPath("demo.sfc"));
    const mrvtest::ProcessResult r = mrvtest::RunProcess("/usr/bin/env", args);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> lines = mrvtest::Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_NE(lines[0].find("no display"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(why), std::string::npos) << lines[0];
  }
}

int RomInfoWindows() {
  int n = 0;
  for (QWidget *w : QApplication::topLevelWidgets()) n += w->isVisible() && w->windowTitle() == "rom info";
  return n;
}

// Notes whether the game was loaded when each ROM information window appeared.
class RomInfoWatch : public QObject {
 public:
  explicit RomInfoWatch(mrv_main_window *w) : win_(w) { qApp->installEventFilter(this); }
  ~RomInfoWatch() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject *o, QEvent *e) override {
    auto *w = qobject_cast<QWidget *>(o);
    if (e->type() == QEvent::Show && w && w->isWindow() && w->windowTitle() == "rom info") {
      shown++;
      if (!win_->Running()) early++;
    }
    return false;
  }
  int shown = 0, early = 0;

 private:
  mrv_main_window *win_;
};

// Rom Info while the emulation thread loads a cartridge: no window over a half-loaded machine.
TEST_F(App, RomInfoDuringALoadWaitsForTheCartridge) {
  Start();
  RomInfoWatch watch(win);
  // Another thread holds the main lock, so the new emulation thread waits before its load.
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    main_locker.Lock();
    held.store(true);
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    main_locker.Unlock();
  });
  while (!held.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    release.store(true);
  });
  // The start, then Rom Info at once, while the load waits.
  Open(demo);
  win->PostMessage(MRV_CMD_ROM_INFO);
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win->Running(); }));
  releaser.join();
  holder.join();
  mrvtest::RunGuiFor(50);
  EXPECT_EQ(watch.early, 0) << "the window read the cartridge before it was loaded";
  // Once loaded, the command opens the window.
  const int before = watch.shown;
  win->PostMessage(MRV_CMD_ROM_INFO);
  EXPECT_TRUE(mrvtest::RunGuiUntil([&] { return watch.shown > before && RomInfoWindows() > 0; }, 5000));
}

// What the window thread changes while a game runs, read by the emulation thread each frame:
// the option flags, a controller's keys and the sound dump request. The thread-sanitizer build
// checks that every one is shared safely.
TEST_F(App, OptionsKeysAndDumpRequestsChangeWhileAGameRuns) {
  Start();
  settings.inactive = 0;  // the game runs on while the key window is active
  Open(demo);
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win->Running(); }));
  ASSERT_TRUE(FramesAdvance());
  GameMenuBar *bar = GameMenuCommands::MenuBar();
  ASSERT_NE(bar, nullptr);
  for (uint32 code : {MRV_CMD_EXTENDED, MRV_CMD_VSYNC, MRV_CMD_SNOOZE, MRV_CMD_JOYSTICKS, MRV_CMD_MUTE}) {
    for (int i = 0; i < 2; i++) {
      bar->FindItem(code)->Invoke();
      ASSERT_TRUE(FramesAdvance(2));
    }
  }
  // Controller 1's window: Clear, then Ok stores the keys the event pass reads.
  win->PostMessage(MRV_CMD_CONTROLLER_0);
  QWidget *keys = nullptr;
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == "Mrv - Controller 1") keys = w;
    return keys != nullptr;
  }));
  auto click = [&](const char *label) {
    for (QPushButton *b : keys->findChildren<QPushButton *>())
      if (b->text() == label) QTest::mouseClick(b, Qt::LeftButton);
  };
  click("Clear");
  mrvtest::RunGuiFor(20);
  click("Ok");
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return std::atomic_ref<int32_t>(settings.keys[0][0]).load() == 0; }));
  ASSERT_TRUE(FramesAdvance(2));
  // Save Spc: the sound DSP takes the request at the tune's next key-on and writes a dump.
  auto dumps = [&] {
    int n = 0;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(snapshots, ec)) n += e.path().extension() == ".spc";
    return n;
  };
  win->PostMessage(MRV_CMD_SAVE_SPC);
  EXPECT_TRUE(mrvtest::RunGuiUntil([&] { return dumps() == 1; }));
}

TEST_F(App, PausesWhileInactive) {
  Start();
  Open(demo);
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win->Running(); }));
  ASSERT_TRUE(FramesAdvance());
  ASSERT_EQ(settings.inactive, 1);
  // Another window takes the focus; offscreen delivers the deactivation when it can.
  QWidget other;
  other.resize(50, 50);
  other.show();
  other.activateWindow();
  if (!mrvtest::RunGuiUntil([&] { return !win->IsActive() && Paused() != 0; }, 2000))
    win->ActivationChanged(false);
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return Paused() != 0; }));
  mrvtest::RunGuiFor(100);  // a frame under way when the pause came ends
  const uint64 frames = MrvFramesPresented();
  mrvtest::RunGuiFor(300);
  EXPECT_EQ(MrvFramesPresented(), frames);
  win->ActivationChanged(true);
  EXPECT_EQ(Paused(), 0);
  EXPECT_TRUE(FramesAdvance());
  // A user pause is kept through activation changes.
  win->TogglePause();
  EXPECT_TRUE(win->UserPaused());
  win->ActivationChanged(false);
  win->ActivationChanged(true);
  EXPECT_NE(Paused(), 0);
}

TEST_F(App, QuitWritesSettingsAndBatteryRam) {
  Start();
  const std::string cart = BatteryCart("beta");
  Open(cart);
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win->Running(); }));
  ASSERT_TRUE(FramesAdvance());
  win->PostMessage(B_QUIT_REQUESTED);
  EXPECT_EQ(app->Run(), 0);
  EXPECT_EQ(app->main_window, nullptr);  // the window is gone
  EXPECT_TRUE(Exists(config + "/mirvak/_mrv_settings"));
  EXPECT_TRUE(Exists(snapshots + "/beta.srm"));
}

TEST_F(App, SavedStateSlotsKeepAndEndThePause) {
  Start();
  Open(demo);
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win->Running(); }));
  ASSERT_TRUE(FramesAdvance());
  win->TogglePause();
  ASSERT_NE(Paused(), 0);
  BMessage save(MSG_SAVE_STATE);
  save.AddInt32("save_slot", 0);
  win->PostMessage(&save);
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return Exists(snapshots + "/demo.000"); }));
  mrvtest::RunGuiFor(50);
  EXPECT_NE(Paused(), 0);  // a save leaves the game paused
  EXPECT_FALSE(win->UserPaused());
  BMessage load(MSG_LOAD_STATE);
  load.AddInt32("load_slot", 0);
  win->PostMessage(&load);
  EXPECT_TRUE(mrvtest::RunGuiUntil([&] { return Paused() == 0; }));  // a load resets, so it resumes
  EXPECT_TRUE(FramesAdvance());
}

TEST_F(App, AStateLoadedByKeyWhileTheWindowReadsThePause) {
  // F6 loads slot 0 on the emulation thread; the load's reset clears the pause while this
  // thread reads it, as the Pause item's mark does. Under the thread sanitizer both sides
  // must be atomic.
  Start();
  Open(demo);
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win->Running(); }));
  ASSERT_TRUE(FramesAdvance());
  BMessage save(MSG_SAVE_STATE);
  save.AddInt32("save_slot", 0);
  win->PostMessage(&save);
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return Exists(snapshots + "/demo.000"); }));
  GFX.info_text.store(nullptr);
  // Held through the kit when the window has the keys, else straight in the table.
  QTest::keyPress(win->Widget(), Qt::Key_F6);
  input_table[7].value = 1;
  bool loaded = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!loaded && std::chrono::steady_clock::now() < end) {
    for (int i = 0; i < 1000; i++) (void)Paused();
    if (const char *shown = GFX.info_text.load()) {
      // The message text is written under the main lock.
      main_locker.Lock();
      loaded = std::strstr(shown, "Snapshot Loaded: demo.000") != nullptr;
      main_locker.Unlock();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  QTest::keyRelease(win->Widget(), Qt::Key_F6);
  input_table[7].value = 0;
  EXPECT_TRUE(loaded);
  EXPECT_EQ(Paused(), 0);
}

TEST_F(App, AFailedStateSaveOrLoadSaysWhy) {
  Start();
  Open(demo);
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win->Running(); }));
  ASSERT_TRUE(FramesAdvance());
  // The slot's temporary file cannot be made: a folder has its name.
  ASSERT_TRUE(std::filesystem::create_directories(snapshots + "/demo.001.tmp"));
  GFX.info_text.store(nullptr);
  BMessage save(MSG_SAVE_STATE);
  save.AddInt32("save_slot", 1);
  win->PostMessage(&save);
  std::string shown;
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] {
    const char *text = GFX.info_text.load();
    if (!text) return false;
    main_locker.Lock();  // the message text is written under it
    shown = text;
    main_locker.Unlock();
    return true;
  }));
  EXPECT_EQ(shown, "Error, unable to save: demo.001 (Is a directory)");
  EXPECT_FALSE(Exists(snapshots + "/demo.001"));

  // A state cut short is refused, and the picture says what is wrong with it.
  std::filesystem::remove(snapshots + "/demo.001.tmp");
  auto slot = [&](bool save) {
    GFX.info_text.store(nullptr);
    BMessage m(save ? MSG_SAVE_STATE : MSG_LOAD_STATE);
    m.AddInt32(save ? "save_slot" : "load_slot", 1);
    win->PostMessage(&m);
    EXPECT_TRUE(mrvtest::RunGuiUntil([&] {
      const char *text = GFX.info_text.load();
      if (!text) return false;
      main_locker.Lock();
      shown = text;
      main_locker.Unlock();
      return true;
    }));
  };
  slot(true);
  ASSERT_EQ(shown, "Snapshot saved as: demo.001");
  const std::string file = snapshots + "/demo.001";
  std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
  slot(false);
  EXPECT_EQ(shown.rfind("Error, unable to load: demo.001 (", 0), 0u) << shown;
  EXPECT_NE(shown.find("cut short"), std::string::npos) << shown;
}

TEST_F(App, ADamagedSettingsFileIsReportedOnThePicture) {
  // A whole settings file one byte short: the defaults are used, and the window says why.
  std::filesystem::create_directories(config + "/mirvak");
  BMessage m;
  m.AddInt8("mrv_mode", 2);
  std::vector<uint8_t> bytes = m.Flatten();
  bytes.pop_back();
  const std::string file = config + "/mirvak/_mrv_settings";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  GFX.info_text.store(nullptr);
  testing::internal::CaptureStderr();
  Start();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string says = "Settings file '" + file + "' is damaged: the defaults are used";
  EXPECT_NE(err.find(says), std::string::npos) << err;
  const char *shown = GFX.info_text.load();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(std::string(shown), says);
  EXPECT_EQ(settings.mode, 0);
}

TEST_F(App, CoreDefaultsAreTheWholeRecord) {
  Start();
  EmulationSettings want;
  std::memset(&want, 0, sizeof want);
  want.sound_cpu_enabled = 1;
  want.cycles_per_line = 1368;
  want.hblank_start_cycle = 1024;
  want.cycles_percent = 100;
  want.frame_time_pal = 20000;
  want.frame_time_ntsc = 16667;
  want.frame_time = 16667;
  want.skip_frames = 200;
  want.allow_multiplayer5 = 1;
  want.allow_mouse = 1;
  want.allow_superscope = 1;
  want.speed_hacks = 1;
  want.sound_quality = 7;
  want.stereo = 1;
  want.sound_buffer_size = 2048;
  want.envx_reading = 1;
  want.interpolated_sound = 1;
  want.sound_cpu_at_reset = 1;
  want.sixteen_bit_pixels = 1;
  want.transparency = 1;
  want.hires = 1;
  want.force_transparency = 1;
  want.auto_save_delay = 30;
  want.apply_cheats = 1;
  EXPECT_EQ(std::memcmp(&want, &Settings, sizeof want), 0);
}

TEST(SoundDevice, OpensAtTheRateOfTheLowBitsAndNeverTwice) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  mrvtest::Host().Reset();
  ASSERT_TRUE(MrvOpenSoundDevice(15, TRUE, 2048));
  ASSERT_NE(mrv_player, nullptr);
  EXPECT_EQ(mrv_player->Format().frame_rate, 44100.0f);
  EXPECT_EQ(mrv_player->Format().channel_count, 2u);
  EXPECT_EQ(mrv_player->Format().buffer_size, 2048u);
  EXPECT_EQ(so.rate_hz, 44100);
  EXPECT_EQ(so.buffer_bytes, 2048);
  EXPECT_EQ(so.muted, 0);
  ASSERT_TRUE(MrvOpenSoundDevice(1, FALSE, 1024));
  EXPECT_EQ(mrvtest::Host().OpenPlayers(), 1);
  EXPECT_EQ(so.rate_hz, 8192);
  EXPECT_EQ(mrv_player->Format().channel_count, 1u);
  MrvCloseSoundDevice();
  EXPECT_EQ(mrvtest::Host().OpenPlayers(), 0);
  EXPECT_EQ(mrv_player, nullptr);
  // A driver that cannot open leaves the sound muted.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_FALSE(MrvOpenSoundDevice(7, TRUE, 2048));
  EXPECT_EQ(so.muted, 1);
  EXPECT_EQ(mrv_player, nullptr);
}

// Sound reaches the device through the callback; Mute writes silence.
TEST_F(App, SoundBytesThroughTheDiskDriver) {
  // The demo plays its tune all the time.
  const std::string out = carts + "/sound.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  Start();
  Open(demo);
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win->Running(); }));
  auto bytes = [&] {
    std::ifstream f(out, std::ios::binary);
    return std::vector<uint8>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  };
  auto nonzero = [](const std::vector<uint8> &v, size_t from) {
    for (size_t i = from; i < v.size(); i++)
      if (v[i]) return true;
    return false;
  };
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return nonzero(bytes(), 0); })) << "only silence arrived";
  win->ToggleMute();
  // Everything after the buffer that was being mixed when Mute went on is silent.
  mrvtest::RunGuiFor(200);
  const size_t muted_from = bytes().size();
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return bytes().size() > muted_from + 8192; }));
  EXPECT_FALSE(nonzero(bytes(), muted_from));
  win->ToggleMute();
  const size_t back = bytes().size();
  EXPECT_TRUE(mrvtest::RunGuiUntil([&] { return nonzero(bytes(), back); }));
}

}  // namespace

TEST_F(App, NextControllerCommandStepsTheControllerWhileACartridgeRuns) {
  Start();
  const int32 idle = IPPU.controller_mode.load();
  win->PostMessage(MSG_NEXT_CONTROLLER);
  mrvtest::RunGuiFor(50);
  EXPECT_EQ(IPPU.controller_mode.load(), idle) << "nothing runs: the command waits";
  Open(demo);
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win->Running(); }));
  const int32 before = IPPU.controller_mode.load();
  win->PostMessage(MSG_NEXT_CONTROLLER);
  EXPECT_TRUE(mrvtest::RunGuiUntil([&] { return IPPU.controller_mode.load() != before; }));
}
