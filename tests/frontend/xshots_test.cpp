// Screenshots of the demo cartridge through every draw mode, graphics mode and full screen,
// switched through the commands' entry points, for a person to look at. Runs only with
// MIRVAK_SCREENSHOT_DIR set and a real display (e.g. under xvfb-run with QT_QPA_PLATFORM=xcb).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdlib>
#include <memory>
#include <string>

#include "frontend/mrv_app.h"
#include "frontend/mrv_main_window.h"
#include "tests/support/frontend_app.h"
#include "tests/support/paths.h"

TEST(Screenshots, EveryModeWithTheDemoRunning) {
  const char *dir = std::getenv("MIRVAK_SCREENSHOT_DIR");
  const char *platform = std::getenv("QT_QPA_PLATFORM");
  if (!dir || !*dir || !std::getenv("DISPLAY") || (platform && std::string(platform) == "offscreen"))
    GTEST_SKIP() << "needs MIRVAK_SCREENSHOT_DIR and a display";
  const std::string demo = mrvtest::BuiltPath("demo.sfc");
  if (!mrvtest::FileExists(demo)) GTEST_SKIP() << "demo cartridge not built";
  mrvtest::UseTempSettingsDirectory();
  auto app = std::make_unique<mrv_app>();
  mrv_main_window *win = app->main_window;
  BMessage refs(B_REFS_RECEIVED);
  entry_ref ref(demo);
  refs.AddRef("refs", &ref);
  win->PostMessage(&refs);
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win->Running(); }));
  auto shot = [&](const char *name) {
    const uint64 start = MrvFramesPresented();
    ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return MrvFramesPresented() > start + 40; }));
    mrvtest::RunGuiFor(100);
    QPixmap p = QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_TRUE(p.save(QString::fromStdString(std::string(dir) + "/" + name + ".png")));
  };
  shot("0-double");
  win->SetGraphicsMode(1, true);
  shot("1-scanlines");
  win->SetGraphicsMode(2, true);
  shot("2-lcd");
  win->SetGraphicsMode(3, true);
  shot("3-2xsai");
  win->SetGraphicsMode(0, true);
  win->SetDrawMode(2);
  shot("4-bitmap");
  if (win->OverlayBitmap()) {
    win->SetDrawMode(1);
    shot("5-overlay");
  }
  win->SetDrawMode(0);
  // Full screen through the command, as the menu item and its shortcut send it.
  win->PostMessage(MSG_FULL_SCREEN);
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win->IsFullScreen(); }));
  shot("6-fullscreen-double");
  win->SetGraphicsMode(6, true);
  shot("7-fullscreen-maxscan");
  win->SetGraphicsMode(0, true);
  win->PostMessage(MSG_FULL_SCREEN);
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return !win->IsFullScreen(); }));
  shot("8-window-again");
  delete app->main_window;
}
