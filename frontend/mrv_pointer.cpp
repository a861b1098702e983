/*
 * Pointer events from the game view become position and button values in shared atomics, which the
 * read functions hand to the core. Events pass only while g_needs_mouse is set. Mouse kinds add up
 * motion and put the pointer back at the window's centre, while other kinds store a halved
 * position. The window must be attached first, since the conversion and the bounds come from the
 * attached view and window. Changing the controller kind updates event forwarding and cursor
 * together.
 */
#include "frontend/mrv_pointer.h"

#include "core/host.h"
#include "core/ppu.h"
#include "gfx/gfx.h"
#include "kit/Application.h"
#include "kit/Cursor.h"
#include "kit/Keyboard.h"
#include "kit/View.h"
#include "kit/Window.h"

std::atomic<int32_t> xx{0}, yy{0};
std::atomic<uint32_t> button_d{0};
std::atomic<bool> ignore_next{false};
int32_t superscope_turbo = 0, superscope_pause = 0;

const char *const controllers[7] = {
    "Multiplayer 5 on #0", "Joypad on #0",      "Mouse on #1",       "Mouse on #0",
    "Superscope on #1",    "Justifier 1 on #1", "Justifier 2 on #1",
};

// Black arms of five pixels around the hot spot and a black centre, each edged in white.
const uint8_t crosshair_cursor[68] = {
    16, 1, 7, 7,
    // black pixels, two bytes a row
    0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x7D,
    0x7C, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00,
    // mask: one pixel wider on every side
    0x03, 0x80, 0x03, 0x80, 0x03, 0x80, 0x03, 0x80, 0x03, 0x80, 0x03, 0x80, 0xFF, 0xFE, 0xFF,
    0xFE, 0xFF, 0xFE, 0x03, 0x80, 0x03, 0x80, 0x03, 0x80, 0x03, 0x80, 0x03, 0x80, 0x03, 0x80,
    0x00, 0x00,
};

bool MrvKindNeedsMouse(int32_t kind) { return kind == 2 || kind == 3 || kind == 4; }

MrvCursorChoice MrvCursorFor(int32_t kind) {
  if (kind == 2 || kind == 3) return {true, 0};
  if (kind >= 4 && kind <= 6) return {false, 1};
  return {false, 0};
}

void MrvPointerButtons(uint32_t buttons) { button_d = buttons; }

void MrvPointerMoved(int32_t x, int32_t y, int32_t kind, const MrvPointerHost &host) {
  // The exchange tests and clears the flag in one step, so one move is dropped after a warp.
  // Without this, the jump back to the centre would be added as motion and cancel the real
  // movement.
  if (ignore_next.exchange(false)) return;
  if (kind == 2 || kind == 3) {
    BPoint p = host.to_screen(host.ctx, BPoint(float(x), float(y)));
    BRect b = host.window_bounds(host.ctx);
    BPoint c = host.to_screen(host.ctx, BPoint(b.Width() / 2, b.Height() / 2));
    // With the centre at screen (400, 300), a pointer at (405, 298) adds 5 to xx and -2 to yy. The
    // totals are not reset here, so a reader has to work with differences.
    xx += int32_t(p.x - c.x);
    yy += int32_t(p.y - c.y);
    host.warp(host.ctx, int32_t(c.x), int32_t(c.y));
    ignore_next = true;
    return;
  }
  // Position kinds overwrite the old values. View point (300, 101) becomes (150, 50), as integer
  // division drops the half.
  xx = x / 2;
  yy = y / 2;
}

bool MrvReadMousePosition(int32 which, int32 *x, int32 *y, uint32 *buttons) {
  if (which != 0) return false;
  *x = xx.load();
  *y = yy.load();
  *buttons = button_d.load();
  return true;
}

// superscope_turbo is merged into bit 2, which the host's tertiary button also uses, and
// superscope_pause into bit 3.
bool MrvReadSuperScopePosition(int32 *x, int32 *y, uint32 *buttons) {
  *x = xx.load();
  *y = yy.load();
  *buttons = button_d.load() | uint32_t(superscope_turbo) << 2 | uint32_t(superscope_pause) << 3;
  return true;
}

bool JustifierOffscreen() { return (button_d.load() & 2) != 0; }

// Bits are only added, so whatever the caller's word already holds stays set. The primary or
// secondary button gives 0x100 and the tertiary 0x400; in kind 6 each moves up one bit, to 0x200
// and 0x800. The secondary button also makes JustifierOffscreen true.
void JustifierButtons(uint32 *justifiers) {
  uint32_t b = button_d.load();
  bool two = IPPU.controller_mode.load() == 6;
  if (b & 3) *justifiers |= two ? 0x200 : 0x100;
  if (b & 4) *justifiers |= two ? 0x800 : 0x400;
}

// ---------------------------------------------------------------------------------------------
// Window and view side
// ---------------------------------------------------------------------------------------------

namespace {

BWindow *g_window = nullptr;
BView *g_view = nullptr;
std::atomic<bool> g_needs_mouse{false};
int32_t g_cursor_kind = 0;
BCursor *g_crosshair = nullptr;

BPoint ViewToScreen(void *ctx, BPoint p) {
  return ctx ? static_cast<BView *>(ctx)->ConvertToScreen(p) : p;
}
BRect WindowBounds(void *) { return g_window ? g_window->Bounds() : BRect(); }
void WarpPointer(void *, int32_t x, int32_t y) { set_mouse_position(x, y); }

}  // namespace

void MrvPointerAttach(BWindow *window, BView *view) {
  g_window = window;
  g_view = view;
  g_needs_mouse = false;
  g_cursor_kind = 0;
  // The crosshair is built once and survives a detach, so a later attach uses the same object.
  if (!g_crosshair) g_crosshair = new BCursor(crosshair_cursor);
}

void MrvPointerDetach() {
  // The default cursor has to be restored before g_view is cleared, because the view can't be
  // reached afterwards.
  if (g_view && g_cursor_kind != 0) SetViewCursor(g_view, B_CURSOR_SYSTEM_DEFAULT);
  g_window = nullptr;
  g_view = nullptr;
  g_needs_mouse = false;
  g_cursor_kind = 0;
}

void MrvSetNeedsMouse(bool on) { g_needs_mouse = on; }
bool MrvNeedsMouse() { return g_needs_mouse.load(); }

void MrvChangeCursor(int32_t cursor_kind) {
  if (cursor_kind == g_cursor_kind) return;
  if (g_view) SetViewCursor(g_view, cursor_kind == 0 ? B_CURSOR_SYSTEM_DEFAULT : g_crosshair);
  g_cursor_kind = cursor_kind;
}

int32_t MrvCurrentCursor() { return g_cursor_kind; }

void MrvViewMouseButtons(uint32_t buttons) {
  if (g_needs_mouse.load()) MrvPointerButtons(buttons);
}

void MrvViewMouseMoved(BPoint where) {
  if (g_needs_mouse.load()) MrvUpdateMousePosition(int32_t(where.x), int32_t(where.y));
}

void MrvUpdateMousePosition(int32_t x, int32_t y) {
  MrvPointerMoved(x, y, IPPU.controller_mode.load(),
                  MrvPointerHost{ViewToScreen, WindowBounds, WarpPointer, g_view});
  MrvMouseOn();
}

void MrvMouseOn() {
  MrvCursorChoice c = MrvCursorFor(IPPU.controller_mode.load());
  if (be_app) {
    // This runs on every forwarded move, so the current state is checked first and the pointer is
    // hidden or shown only on a change.
    if (c.hide && !be_app->IsCursorHidden()) be_app->HideCursor();
    if (!c.hide && be_app->IsCursorHidden()) be_app->ShowCursor();
  }
  MrvChangeCursor(c.cursor_kind);
}

void MrvChangeControllers() {
  MrvNextController();
  int32_t kind = IPPU.controller_mode.load();
  // The range test protects the seven-entry text table. A kind outside it shows no text, but
  // forwarding and cursor are still updated.
  if (kind >= 0 && kind < 7) MrvSetInfoString(controllers[kind]);
  MrvSetNeedsMouse(MrvKindNeedsMouse(kind));
  MrvMouseOn();
}
