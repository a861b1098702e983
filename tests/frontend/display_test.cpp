// The display modes on the window's own frame buffer, offscreen: direct drawing on 32-, 16- and
// 8-bit surfaces, full screen, bitmap and overlay drawing, and the guards on modes and locks.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cstring>
#include <algorithm>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "core/host.h"
#include "frontend/2xsai.h"
#include "frontend/direct_convert.h"
#include "frontend/mrv_app.h"
#include "frontend/mrv_main_window.h"
#include "frontend/mrv_settings.h"
#include "kit/Screen.h"
#include "tests/support/frontend_app.h"

namespace {

uint16 Pattern(int x, int y) { return uint16((x * 37 + y * 1031 + 1) | 0x0821); }

class Display : public ::testing::TestWithParam<color_space> {
 protected:
  void SetUp() override {
    mrvtest::UseTempSettingsDirectory();
    mrvtest::Host().Reset();
    mrvtest::Host().SetSurfaceSpace(GetParam());
    app = std::make_unique<mrv_app>();
    win = app->main_window;
    ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return mrvtest::Host().Shown(win).width == 512; }));
    auto *bits = static_cast<uint8 *>(win->Screen()->Bits());
    const int bpr = win->Screen()->BytesPerRow();
    for (int r = 0; r < 478; r++)
      for (int c = 0; c < 512; c++) {
        uint16 p = Pattern(c, r);
        std::memcpy(bits + ptrdiff_t(r) * bpr + c * 2, &p, 2);
      }
  }
  void TearDown() override {
    delete app->main_window;
    app.reset();
    mrvtest::Host().Reset();
  }
  // The presented pixel at (x, y) and the value a source pixel takes on this surface.
  uint32 At(const KitPicture &pic, int x, int yy) {
    const int bpp = pic.space == B_RGB32 ? 4 : pic.space == B_RGB16 ? 2 : 1;
    uint32 v = 0;
    std::memcpy(&v, &pic.bytes[size_t(yy) * pic.bytes_per_row + size_t(x) * bpp], size_t(bpp));
    return v;
  }
  static uint32 Conv(color_space space, uint16 p) {
    return space == B_RGB32 ? rgb565_to_32(p) : space == B_RGB16 ? p : palette8[p];
  }
  std::unique_ptr<mrv_app> app;
  mrv_main_window *win = nullptr;
};

TEST_P(Display, DirectModesInAWindow) {
  const color_space space = GetParam();
  const int top = win->MenuBarHeight() + 1;
  // Double, a 256-pixel frame: 2 x 2 blocks.
  win->DrawDirect(256, 224);
  auto pic = mrvtest::Host().Shown(win);
  ASSERT_EQ(pic.space, space);
  ASSERT_GE(pic.height, top + 448);
  for (int yy = 0; yy < 448; yy += 7)
    for (int x = 0; x < 512; x += 5) ASSERT_EQ(At(pic, x, top + yy), Conv(space, Pattern(x / 2, yy / 2))) << x << "," << yy;
  // A 512-pixel frame: 1:1 across, rows doubled.
  win->DrawDirect(512, 224);
  pic = mrvtest::Host().Shown(win);
  for (int yy = 0; yy < 448; yy += 7)
    for (int x = 0; x < 512; x += 3) ASSERT_EQ(At(pic, x, top + yy), Conv(space, Pattern(x, yy / 2))) << x << "," << yy;
  // Scanlines: chosen from the menu, so the odd rows are cleared and stay black.
  win->SetGraphicsMode(1, true);
  win->DrawDirect(256, 224);
  pic = mrvtest::Host().Shown(win);
  for (int yy = 0; yy < 448; yy += 3)
    for (int x = 0; x < 512; x += 11)
      ASSERT_EQ(At(pic, x, top + yy), yy % 2 ? 0u : Conv(space, Pattern(x / 2, yy / 2))) << x << "," << yy;
  // LCD: the second pixel of each pair black.
  win->SetGraphicsMode(2, true);
  win->DrawDirect(256, 224);
  pic = mrvtest::Host().Shown(win);
  for (int yy = 0; yy < 448; yy += 3)
    for (int x = 0; x < 512; x += 1)
      ASSERT_EQ(At(pic, x, top + yy), (yy % 2 || x % 2) ? 0u : Conv(space, Pattern(x / 2, yy / 2))) << x << "," << yy;
  // Max Scan outside full screen draws nothing.
  win->SetGraphicsMode(6, true);
  const auto before = mrvtest::Host().Shown(win).bytes;
  win->DrawDirect(256, 224);
  EXPECT_EQ(mrvtest::Host().Shown(win).bytes, before);
}

TEST_P(Display, FiltersNeedTheWholeViewVisible) {
  win->SetGraphicsMode(3, true);
  mrvtest::Host().SetVisibleRects(win, {{0, 0, 255, 447}, {256, 0, 511, 447}});
  const auto before = mrvtest::Host().Shown(win).bytes;
  win->DrawDirect(256, 224);
  EXPECT_EQ(mrvtest::Host().Shown(win).bytes, before);
}

TEST_P(Display, FullScreenPlacesThePictureInTheMiddle) {
  ASSERT_TRUE(win->HasFullScreenMode());
  win->SetGraphicsMode(0, false);
  win->ToggleFullScreen();
  ASSERT_TRUE(win->IsFullScreen());
  win->DrawDirect(256, 224);
  auto pic = mrvtest::Host().Shown(win);
  ASSERT_EQ(pic.width, 640);
  ASSERT_EQ(pic.height, 480);
  ASSERT_EQ(pic.space, B_RGB16);  // the full-screen mode's own format
  for (int yy = 0; yy < 448; yy += 5)
    for (int x = 0; x < 512; x += 7) ASSERT_EQ(At(pic, 64 + x, 15 + yy), Pattern(x / 2, yy / 2));
  for (int yy = 0; yy < 480; yy += 9) {
    EXPECT_EQ(At(pic, 63, yy), 0u);
    EXPECT_EQ(At(pic, 576, yy), 0u);
  }
  for (int x = 0; x < 640; x += 9) {
    EXPECT_EQ(At(pic, x, 14), 0u);
    EXPECT_EQ(At(pic, x, 463), 0u);
  }
  // Max Scan: 640 wide, even rows only.
  win->SetGraphicsMode(6, true);
  win->DrawDirect(256, 224);
  pic = mrvtest::Host().Shown(win);
  const int32 xstep = (256 << 16) / 640, ystep = (224 << 16) / 480;
  for (int yy = 0; yy < 480; yy += 3)
    for (int x = 0; x < 640; x += 13)
      ASSERT_EQ(At(pic, x, yy), yy % 2 ? 0u : Pattern((x * xstep) >> 16, (yy * ystep) >> 16)) << x << "," << yy;
  win->SetGraphicsMode(0, false);
  win->ToggleFullScreen();
  EXPECT_FALSE(win->IsFullScreen());
  EXPECT_TRUE(mrvtest::RunGuiUntil([&] { return mrvtest::Host().Shown(win).width == 512; }));
}

TEST_P(Display, FullScreenClearCoversThePictureRowsOnly) {
  ASSERT_TRUE(win->HasFullScreenMode());
  win->SetGraphicsMode(1, false);
  win->ToggleFullScreen();
  ASSERT_TRUE(win->IsFullScreen());
  // Whatever an earlier mode left: every pixel lit.
  win->FillSurfaceRect(BRect(0, 0, 639, 479), rgb_color{255, 255, 255, 255});
  win->DirectClear(true);
  auto pic = mrvtest::Host().Shown(win);
  ASSERT_EQ(pic.width, 640);
  ASSERT_EQ(pic.height, 480);
  const uint32 lit = At(pic, 0, 0);
  ASSERT_NE(lit, 0u);
  auto in_picture = [](int x, int yy) { return x >= 64 && x <= 575 && yy >= 15 && yy <= 462; };
  for (int yy = 0; yy < 480; yy++)
    for (int x = 0; x < 640; x++) ASSERT_EQ(At(pic, x, yy), in_picture(x, yy) ? 0u : lit) << x << "," << yy;
  // Scanlines then draw the even rows only: the odd rows of the picture stay black.
  win->DrawDirect(256, 224);
  pic = mrvtest::Host().Shown(win);
  for (int yy = 0; yy < 480; yy++)
    for (int x = 0; x < 640; x += 3) {
      const uint32 want = !in_picture(x, yy) ? lit : (yy - 15) % 2 ? 0u : Pattern((x - 64) / 2, (yy - 15) / 2);
      ASSERT_EQ(At(pic, x, yy), want) << x << "," << yy;
    }
  win->SetGraphicsMode(0, false);
  win->ToggleFullScreen();
  EXPECT_FALSE(win->IsFullScreen());
}

// The filters draw only on 16- and 32-bit surfaces.
class DisplayFilters : public Display {};

TEST_P(DisplayFilters, FirstFilterFrameWritesEveryGroup) {
  const color_space space = GetParam();
  MrvInitDisplay();  // the change log as a cartridge start makes it
  ASSERT_NE(Delta, nullptr);
  // A plain white picture: the worst case for a log filled with a constant.
  auto *bits = static_cast<uint8 *>(win->Screen()->Bits());
  const int bpr = win->Screen()->BytesPerRow();
  for (int r = 0; r < 478; r++) std::memset(bits + ptrdiff_t(r) * bpr, 0xFF, 1024);
  const int top = win->MenuBarHeight() + 1;
  const uint32 white = Conv(space, 0xFFFF);
  auto all_white = [&](const char *when, int mode) {
    const auto pic = mrvtest::Host().Shown(win);
    for (int yy = 0; yy < 448; yy++)
      for (int x = 0; x < 512; x++)
        ASSERT_EQ(At(pic, x, top + yy), white) << when << " mode " << mode << " at " << x << "," << yy;
  };
  for (int mode = 3; mode <= 5; mode++) {
    // Entering the mode clears the picture; its first frame must cover all of it again, also
    // when the log already holds this very picture from an earlier filter frame.
    win->SetGraphicsMode(mode, true);
    win->DrawDirect(256, 224);
    all_white("first frame", mode);
    win->SetGraphicsMode(1, true);
    win->DrawDirect(256, 224);
  }
  win->SetGraphicsMode(0, false);
}

TEST_P(Display, BitmapModeShowsTheFrameScaled) {
  const color_space space = GetParam();
  win->SetDrawMode(2);
  win->DrawStandard(256, 224);
  auto pic = mrvtest::Host().Shown(win);
  const int top = win->MenuBarHeight() + 1;
  for (int yy = 0; yy < 448; yy += 3)
    for (int x = 0; x < 512; x += 5) ASSERT_EQ(At(pic, x, top + yy), Conv(space, Pattern(x / 2, yy / 2)));
  // A window held locked past the frame time: the frame is dropped and nothing hangs.
  const uint64 dropped = MrvFramesDropped();
  const auto before = pic.bytes;
  ASSERT_TRUE(win->Lock());
  std::thread other([&] { win->DrawStandard(512, 224); });
  other.join();
  win->Unlock();
  EXPECT_EQ(MrvFramesDropped(), dropped + 1);
  EXPECT_EQ(mrvtest::Host().Shown(win).bytes, before);
}

TEST_P(Display, OverlayHoldsTheConvertedFrame) {
  ASSERT_NE(win->OverlayBitmap(), nullptr);
  win->SetDrawMode(1);
  EXPECT_EQ(settings.drawmode, 1);
  win->DrawOverlay(256, 224);
  std::vector<uint8> want(1024 * 224);
  draw_16_to_ycbr_multi(static_cast<const uint8 *>(win->Screen()->Bits()), want.data(), 256, 224, 512,
                        224, 1024, 1024);
  const BBitmap *ov = win->OverlayBitmap();
  for (int r = 0; r < 224; r++)
    ASSERT_EQ(std::memcmp(static_cast<const uint8 *>(ov->Bits()) + ptrdiff_t(r) * ov->BytesPerRow(),
                          &want[size_t(r) * 1024], 1024), 0) << r;
  win->SetDrawMode(0);
  EXPECT_EQ(settings.drawmode, 0);
}

std::string SpaceName(const ::testing::TestParamInfo<color_space> &i) {
  return i.param == B_RGB32 ? "Rgb32" : i.param == B_RGB16 ? "Rgb16" : "Cmap8";
}
INSTANTIATE_TEST_SUITE_P(Surfaces, Display, ::testing::Values(B_RGB32, B_RGB16, B_CMAP8), SpaceName);
INSTANTIATE_TEST_SUITE_P(Surfaces, DisplayFilters, ::testing::Values(B_RGB32, B_RGB16), SpaceName);

// The filters' neighbourhoods reach a row above, two rows below, a column left and two columns
// right of the 256 x H picture; those pixels are the picture's own edge pixels, whatever the
// frame bitmap holds around it (columns and rows of a hi-res or taller frame before).
TEST(DisplayFilters, EdgePixelsComeFromThePicturesOwnEdge) {
  mrvtest::UseTempSettingsDirectory();
  std::mt19937 rng(27);
  for (color_space space : {B_RGB16, B_RGB32}) {
    mrvtest::Host().Reset();
    mrvtest::Host().SetSurfaceSpace(space);
    auto app = std::make_unique<mrv_app>();
    mrv_main_window *win = app->main_window;
    ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return mrvtest::Host().Shown(win).width == 512; }));
    MrvInitDisplay();
    auto *bits = static_cast<uint8 *>(win->Screen()->Bits());
    const int bpr = win->Screen()->BytesPerRow(), top = win->MenuBarHeight() + 1;
    auto put = [&](std::vector<uint8> &to, int pitch, int r, int c, uint16 p) {
      std::memcpy(to.data() + ptrdiff_t(r) * pitch + c * 2, &p, 2);
    };
    for (int mode = 3; mode <= 5; mode++)
      for (bool plain : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "mode " << mode << (plain ? " plain" : " random") << " space " << space);
        // The picture, and something else all around it in the bitmap.
        std::vector<uint16> pic(256 * 224);
        for (uint16 &p : pic) p = plain ? 0x4A69 : uint16(rng() % 4 == 0 ? rng() : 0x2104 * (rng() % 3));
        for (int r = 0; r < 478; r++)
          for (int c = 0; c < 512; c++) {
            const uint16 p = r < 224 && c < 256 ? pic[size_t(r) * 256 + c] : uint16(0xF81F ^ (r * 7 + c));
            std::memcpy(bits + ptrdiff_t(r) * bpr + c * 2, &p, 2);
          }
        win->SetGraphicsMode(mode, true);
        win->DrawDirect(256, 224);
        const KitPicture shown = mrvtest::Host().Shown(win);
        // What the filter makes of the picture with its edge pixels repeated outward.
        const int pitch = 1024;
        std::vector<uint8> padded(size_t(pitch) * 230, 0), log(size_t(pitch) * 230, 0), want(size_t(1024) * 448 * 2);
        for (int r = -1; r <= 225; r++)
          for (int c = -1; c <= 259; c++)
            put(padded, pitch, r + 2, c + 8, pic[size_t(std::clamp(r, 0, 223)) * 256 + std::clamp(c, 0, 255)]);
        const int32 saved_is_32 = mirvak_is_32;
        mirvak_is_32 = 16;
        mirvak_clear_change_log = true;
        uint8 *origin = padded.data() + 2 * pitch + 16;
        if (mode == 3) _2xSaI(origin, pitch, log.data(), want.data(), 1024, 256, 224);
        if (mode == 4) Super2xSaI(origin, pitch, log.data(), want.data(), 1024, 256, 224);
        if (mode == 5) SuperEagle(origin, pitch, log.data(), want.data(), 1024, 256, 224);
        mirvak_clear_change_log = false;
        mirvak_is_32 = saved_is_32;
        for (int yy = 0; yy < 448; yy++)
          for (int x = 0; x < 512; x++) {
            uint16 p;
            std::memcpy(&p, &want[size_t(yy) * 1024 + size_t(x) * 2], 2);
            if (plain) {
              ASSERT_EQ(p, 0x4A69) << x << "," << yy;
            }
            const int bpp = space == B_RGB32 ? 4 : 2;
            uint32 got = 0;
            std::memcpy(&got, &shown.bytes[size_t(top + yy) * shown.bytes_per_row + size_t(x) * bpp], size_t(bpp));
            ASSERT_EQ(got, space == B_RGB32 ? rgb565_to_32(p) : p) << x << "," << yy;
          }
      }
    win->SetGraphicsMode(0, false);
    delete app->main_window;
  }
  mrvtest::Host().Reset();
}

// Full screen in the Bitmap and Overlay draw modes: the game view covers the screen, so the
// picture is scaled onto all of it, its last columns and rows included. The picture is dark with
// a light band along its right and bottom edges.
TEST(DisplayFullScreen, BitmapAndOverlayShowTheWholePicture) {
  mrvtest::UseTempSettingsDirectory();
  mrvtest::Host().Reset();
  auto app = std::make_unique<mrv_app>();
  mrv_main_window *win = app->main_window;
  ASSERT_TRUE(win->HasFullScreenMode());
  ASSERT_NE(win->OverlayBitmap(), nullptr);
  auto *bits = static_cast<uint8 *>(win->Screen()->Bits());
  const int bpr = win->Screen()->BytesPerRow();
  for (int r = 0; r < 478; r++)
    for (int c = 0; c < 512; c++) {
      const uint16 p = (c >= 248 && c < 256) || (r >= 216 && r < 224) ? 0xFFFF : 0x0000;
      std::memcpy(bits + ptrdiff_t(r) * bpr + c * 2, &p, 2);
    }
  // As the menu item and its shortcut send it.
  win->PostMessage(MSG_FULL_SCREEN);
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win->IsFullScreen(); }));
  display_mode mode;
  BScreen().GetMode(&mode);
  for (int draw : {2, 1}) {
    SCOPED_TRACE(draw == 2 ? "Bitmap" : "Overlay");
    win->SetDrawMode(draw);
    if (draw == 2)
      win->DrawStandard(256, 224);
    else
      win->DrawOverlay(256, 224);
    mrvtest::RunGuiFor(50);
    const QImage shot = win->Widget()->grab().toImage();
    // The mode's screen as the desktop shows it: scaled with its shape kept, in the middle.
    const double scale = std::min(double(shot.width()) / mode.virtual_width, double(shot.height()) / mode.virtual_height);
    const int w = int(mode.virtual_width * scale), h = int(mode.virtual_height * scale);
    const int ox = (shot.width() - w) / 2, oy = (shot.height() - h) / 2;
    auto gray = [&](int x, int y) { return qGray(shot.pixel(ox + x, oy + y)); };
    // Light along the screen's right and bottom edges, dark inside and in the top-left corner.
    for (int i = 1; i < 10; i++) {
      EXPECT_GT(gray(w - 3, h * i / 11), 180) << "right edge, row " << h * i / 11;
      EXPECT_GT(gray(w * i / 11, h - 3), 180) << "bottom edge, column " << w * i / 11;
      EXPECT_LT(gray(w * i / 11, h * i / 11 * 9 / 10), 60) << "inside";
    }
    EXPECT_LT(gray(2, 2), 60);
  }
  win->SetDrawMode(0);
  win->PostMessage(MSG_FULL_SCREEN);
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return !win->IsFullScreen(); }));
  delete app->main_window;
}

TEST(DisplayModes, NoOverlayFallsBackToDirectWindow) {
  mrvtest::UseTempSettingsDirectory();
  mrv_settings s;
  SetDefault(&s);
  s.drawmode = 1;
  SetSettings(&s);
  setenv("MIRVAK_NO_OVERLAY", "1", 1);
  auto app = std::make_unique<mrv_app>();
  EXPECT_EQ(app->main_window->OverlayBitmap(), nullptr);
  EXPECT_EQ(settings.drawmode, 0);
  app->main_window->SetDrawMode(1);  // refused without an overlay
  EXPECT_EQ(settings.drawmode, 0);
  delete app->main_window;
  unsetenv("MIRVAK_NO_OVERLAY");
}

TEST(DisplayModes, ModesWithoutTimingOrWithoutA640ModeAreSafe) {
  mrvtest::UseTempSettingsDirectory();
  display_mode odd{};
  odd.space = B_RGB32;
  odd.virtual_width = 800;
  odd.virtual_height = 600;  // no timing at all: nothing to divide by
  EXPECT_EQ(display_mode_rate(odd), 0.0);
  EXPECT_NEAR(display_mode_rate(standard_640x480_mode()), 59.94, 0.01);
  mrvtest::Host().SetModes({odd});
  auto app = std::make_unique<mrv_app>();
  EXPECT_EQ(BScreen().WaitForRetrace(), B_OK);
  EXPECT_FALSE(app->main_window->HasFullScreenMode());
  app->main_window->ToggleFullScreen();
  EXPECT_FALSE(app->main_window->IsFullScreen());
  delete app->main_window;
  // The screen's own modes again, for the tests that follow in this process.
  mrvtest::Host().Reset();
  display_mode *list = nullptr;
  uint32_t count = 0;
  BScreen().GetModeList(&list, &count);
  EXPECT_GT(count, 1u);
}

}  // namespace
