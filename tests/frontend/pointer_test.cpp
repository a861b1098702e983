#include <gtest/gtest.h>

#include <vector>

#include "core/globals.h"
#include "core/host.h"
#include "core/ppu.h"
#include "frontend/mrv_pointer.h"
#include "kit/Cursor.h"

namespace {

// The view sits at (100, 200) on the screen in a 512 x 448 window.
struct FakeWindow {
  // Requested warp targets in screen coordinates, in call order, so a test can check both their
  // number and their place.
  std::vector<std::pair<int32_t, int32_t>> warps;
};
BPoint ToScreen(void *, BPoint p) { return BPoint(p.x + 100, p.y + 200); }
BRect Bounds(void *) { return BRect(0, 0, 511, 447); }
// The only callback that uses its context, which must therefore point to a FakeWindow.
void Warp(void *ctx, int32_t x, int32_t y) { static_cast<FakeWindow *>(ctx)->warps.push_back({x, y}); }

class PointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These globals outlive a test, and mouse motion accumulates in them, so leftovers would shift
    // the next result.
    xx = 0;
    yy = 0;
    button_d = 0;
    ignore_next = false;
  }
  FakeWindow window;
  MrvPointerHost host{ToScreen, Bounds, Warp, &window};
};

}  // namespace

TEST_F(PointerTest, MouseModeAddsTheOffsetFromTheCentreAndSkipsTheWarpEcho) {
  // The centre (255.5, 223.5) of the view is (355.5, 423.5) on the screen.
  for (int32_t kind : {2, 3}) {
    // Called again by hand because both kinds run in one test body; without it the second would
    // start from 5 and -23.
    SetUp();
    window.warps.clear();
    MrvPointerMoved(266, 224, kind, host);  // 10.5 right, 0.5 down
    EXPECT_EQ(xx.load(), 10);
    EXPECT_EQ(yy.load(), 0);
    ASSERT_EQ(window.warps.size(), 1u);
    // The centre (355.5, 423.5) loses its fractions when it becomes an integer warp target.
    EXPECT_EQ(window.warps[0], std::make_pair(355, 423));
    EXPECT_TRUE(ignore_next.load());
    // The move that the warp causes changes nothing.
    MrvPointerMoved(255, 223, kind, host);
    EXPECT_EQ(xx.load(), 10);
    EXPECT_EQ(yy.load(), 0);
    EXPECT_EQ(window.warps.size(), 1u);
    // The echo uses up the flag, so the next move counts as real motion.
    EXPECT_FALSE(ignore_next.load());
    // Left and up truncate toward zero; the motion keeps adding up.
    MrvPointerMoved(250, 200, kind, host);  // -5.5, -23.5
    // 10 - 5 = 5 across and 0 - 23 = -23 down.
    EXPECT_EQ(xx.load(), 5);
    EXPECT_EQ(yy.load(), -23);
    EXPECT_EQ(window.warps.size(), 2u);
  }
}

TEST_F(PointerTest, LightGunsHalveTheViewPosition) {
  // Halving truncates toward zero and does not clamp to the view: 511 gives 255, -3 gives -1 and
  // -1 gives 0. An arithmetic right shift would give -2 and -1 for the negative ones.
  struct {
    int32_t kind, x, y, cx, cy;
  } cases[] = {{4, 101, 50, 50, 25}, {4, 511, 447, 255, 223}, {4, -3, -1, -1, 0},
               {5, 20, 31, 10, 15},  {1, 8, 9, 4, 4},         {0, 2, 3, 1, 1}};
  for (const auto &c : cases) {
    MrvPointerMoved(c.x, c.y, c.kind, host);
    EXPECT_EQ(xx.load(), c.cx) << c.kind << " " << c.x;
    EXPECT_EQ(yy.load(), c.cy) << c.kind << " " << c.y;
  }
  EXPECT_TRUE(window.warps.empty());
  EXPECT_FALSE(ignore_next.load());
}

TEST_F(PointerTest, PortFunctionsReadTheSharedState) {
  xx = 50;
  yy = 25;
  MrvPointerButtons(5);
  // Starting values that differ from the expected results, so an output left unwritten shows up.
  int32 x = -7, y = -7;
  uint32 b = 99;
  EXPECT_TRUE(MrvReadMousePosition(0, &x, &y, &b));
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 25);
  EXPECT_EQ(b, 5u);
  x = y = -7;
  b = 99;
  EXPECT_FALSE(MrvReadMousePosition(1, &x, &y, &b));
  EXPECT_EQ(x, -7);
  EXPECT_EQ(b, 99u);
  EXPECT_TRUE(MrvReadSuperScopePosition(&x, &y, &b));
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 25);
  EXPECT_EQ(b, 5u);  // the turbo and pause flags add nothing

  // Buttons 1 and 2 both set the kind's first bit (0x100 or 0x200), and 2 also reports offscreen;
  // 4 sets 0x400 or 0x800. For kind 5, buttons 7 give 0x100 | 0x400 = 0x500.
  struct {
    int32_t kind;
    uint32_t buttons, word;
    bool offscreen;
  } guns[] = {
      {5, 0, 0, false},      {5, 1, 0x100, false},  {5, 2, 0x100, true},
      {5, 4, 0x400, false},  {5, 7, 0x500, true},   {6, 1, 0x200, false},
      {6, 2, 0x200, true},   {6, 4, 0x800, false},  {6, 3, 0x200, true},
  };
  for (const auto &g : guns) {
    IPPU.controller_mode = g.kind;
    MrvPointerButtons(g.buttons);
    // The preset low bit must survive, which proves that the buttons are ORed into the word.
    uint32 word = 0x1;
    JustifierButtons(&word);
    EXPECT_EQ(word, 0x1 | g.word) << g.kind << " " << g.buttons;
    EXPECT_EQ(JustifierOffscreen(), g.offscreen) << g.buttons;
  }
  IPPU.controller_mode = 1;
}

TEST(PointerKinds, CursorAndForwardingFollowTheControllerKind) {
  struct {
    int32_t kind;
    bool needs_mouse, hide;
    int32_t cursor;
    const char *text;
  } kinds[] = {
      {0, false, false, 0, "Multiplayer 5 on #0"}, {1, false, false, 0, "Joypad on #0"},
      {2, true, true, 0, "Mouse on #1"},           {3, true, true, 0, "Mouse on #0"},
      {4, true, false, 1, "Superscope on #1"},     {5, false, false, 1, "Justifier 1 on #1"},
      {6, false, false, 1, "Justifier 2 on #1"},
  };
  for (const auto &k : kinds) {
    EXPECT_EQ(MrvKindNeedsMouse(k.kind), k.needs_mouse) << k.kind;
    EXPECT_EQ(MrvCursorFor(k.kind).hide, k.hide) << k.kind;
    EXPECT_EQ(MrvCursorFor(k.kind).cursor_kind, k.cursor) << k.kind;
    // The kind is the index into controllers, so reordering those strings breaks the match.
    EXPECT_STREQ(controllers[k.kind], k.text);
  }
  // Kinds outside the table, above or below, get the default cursor and stay visible.
  EXPECT_EQ(MrvCursorFor(7).cursor_kind, 0);
  EXPECT_FALSE(MrvCursorFor(-1).hide);
}

TEST(PointerKinds, CrosshairIsFourArmsAndACentreEdgedInWhite) {
  BCursor c(crosshair_cursor);
  EXPECT_FALSE(c.IsDefault());
  EXPECT_EQ(c.HotSpotRow(), 7);
  EXPECT_EQ(c.HotSpotColumn(), 7);
  int black = 0, white = 0;
  for (int r = 0; r < 16; r++)
    for (int col = 0; col < 16; col++) {
      // 0 is clear, 1 is black and 2 is white.
      int p = c.PixelAt(r, col);
      bool arm = (col == 7 && ((r >= 1 && r <= 5) || (r >= 9 && r <= 13))) ||
                 (r == 7 && ((col >= 1 && col <= 5) || (col >= 9 && col <= 13))) ||
                 (r == 7 && col == 7);
      if (arm) {
        EXPECT_EQ(p, 1) << r << "," << col;
      }
      black += p == 1;
      white += p == 2;
    }
  // Four arms of 5 pixels plus the centre make 21.
  EXPECT_EQ(black, 21);
  // Each arm's 3 x 7 box has 21 - 5 = 16 white pixels; neighbouring boxes share four corners, so 4
  // * 16 - 4 = 60.
  EXPECT_EQ(white, 60);
  // The pixels beside the centre are white; the corners and row 15 are clear.
  for (auto rc : {std::make_pair(7, 6), {7, 8}, {6, 7}, {8, 7}, {0, 6}, {14, 8}, {6, 0}, {8, 14}})
    EXPECT_EQ(c.PixelAt(rc.first, rc.second), 2) << rc.first << "," << rc.second;
  for (auto rc : {std::make_pair(0, 0), {0, 15}, {15, 7}, {7, 15}, {5, 5}})
    EXPECT_EQ(c.PixelAt(rc.first, rc.second), 0) << rc.first << "," << rc.second;
  EXPECT_TRUE(B_CURSOR_SYSTEM_DEFAULT->IsDefault());
  EXPECT_EQ(B_CURSOR_SYSTEM_DEFAULT->PixelAt(7, 7), 0);
}

TEST(PointerKinds, ChangeControllersStepsTheKindAndGatesTheViewEvents) {
  MrvPointerAttach(nullptr, nullptr);
  Settings.mouse_enabled = 1;
  Settings.superscope_enabled = 1;
  Settings.multiplayer5_enabled = 1;
  // With this off, stepping on from 4 skips 5 and 6 and wraps to 0.
  Settings.allow_justifier = 0;
  IPPU.controller_mode = 1;
  struct {
    int32_t kind;
    bool needs_mouse;
    int32_t cursor;
  } steps[] = {{2, true, 0}, {3, true, 0}, {4, true, 1}, {0, false, 0}, {1, false, 0}};
  for (const auto &s : steps) {
    MrvChangeControllers();
    EXPECT_EQ(IPPU.controller_mode.load(), s.kind);
    EXPECT_EQ(MrvNeedsMouse(), s.needs_mouse) << s.kind;
    EXPECT_EQ(MrvCurrentCursor(), s.cursor) << s.kind;
  }
  // Joypads: the view's events are not forwarded.
  xx = 0;
  button_d = 0;
  MrvViewMouseMoved(BPoint(101, 50));
  MrvViewMouseButtons(1);
  EXPECT_EQ(xx.load(), 0);
  EXPECT_EQ(button_d.load(), 0u);
  // Super Scope: they are.
  while (IPPU.controller_mode.load() != 4) MrvChangeControllers();
  // Fractional view coordinates end up as whole halves: 101.75 gives 50 and 50.5 gives 25.
  MrvViewMouseMoved(BPoint(101.75f, 50.5f));
  MrvViewMouseButtons(1);
  EXPECT_EQ(xx.load(), 50);
  EXPECT_EQ(yy.load(), 25);
  EXPECT_EQ(button_d.load(), 1u);
  MrvPointerDetach();
  IPPU.controller_mode = 1;
}
