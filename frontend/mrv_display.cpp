// Frame presentation: the core's buffers, the per-frame hand-over, the direct frame-buffer
// description and the three draw modes.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/globals.h"
#include "core/host.h"
#include "frontend/2xsai.h"
#include "frontend/direct_convert.h"
#include "frontend/mrv_main_window.h"
#include "frontend/mrv_settings.h"
#include "frontend/mrv_view.h"
#include "core/memmap.h"
#include "gfx/gfx.h"
#include "sound/apu.h"
#include "sound/soundux.h"


// The filters' change log. DeltaSize is 0 whenever Delta is null, and both are set and cleared
// together.
uint8 *Delta = nullptr;
size_t DeltaSize = 0;

namespace {

// Depth buffers: the larger of the sizes asked for (512 x 480 bytes), which also holds one byte
// per pixel of the largest frame at half the frame buffer's row spacing over 480 rows.
constexpr size_t kDepthSizeHires = 512 * 480;
constexpr size_t kDepthSizeLores = 256 * 480;
constexpr size_t kDeltaSize = 1028 * 478;

// Counts frames given up because the window lock did not come in time, in the overlay and standard
// draw modes.
std::atomic<uint64> frames_dropped{0};

// Set when the change log holds no picture that is on screen now (a fresh log, a new graphics
// mode): the next filter frame first fills the log with its own inverse, so no group can pass as
// unchanged, whatever the picture (a constant fill would still match a plain area of that value).
std::atomic<bool> delta_reseed{true};

// Source (r, c) is logged at (r + 1, c + 1), at the source's row spacing, as the kernels keep it.
void ReseedDelta(const uint8 *src, uint32 pitch, int width, int height) {
  // Needs (height + 1) * pitch bytes in Delta, which the caller checks. A source pixel 0x1234 is
  // logged as 0xEDCB, and no value equals its own inverse.
  for (int r = 0; r < height; r++)
    for (int c = 0; c < width; c++) {
      uint16 p;
      std::memcpy(&p, src + ptrdiff_t(r) * pitch + ptrdiff_t(c) * 2, 2);
      p = uint16(~p);
      std::memcpy(Delta + ptrdiff_t(r + 1) * pitch + ptrdiff_t(c + 1) * 2, &p, 2);
    }
}

// The filters' source: the 256 x H picture with its edge pixels repeated one row above, two rows
// below, one column left and four columns right, at the frame bitmap's row spacing (the change
// log is addressed with it). Emulation thread only, under draw_locker.
std::vector<uint8> filter_source;

// Returns the address of picture pixel (0, 0) inside the padded copy, valid until the next call.
// For height 224 it holds 227 rows, -1 to 225, where rows 224 and 225 repeat row 223. The pitch
// must be at least 522 bytes: 260 pixels of this row, then the left edge pixel of the next.
uint8 *EdgeExtended(const uint8 *bits, uint32 pitch, int height) {
  constexpr int kWidth = 256, kRight = 4;
  const size_t need = 16 + size_t(height + 3) * pitch + 16;
  // The buffer only grows, so frames of the same size cost no allocation.
  if (filter_source.size() < need) filter_source.assign(need, 0);
  uint8 *origin = filter_source.data() + 16 + pitch;
  for (int r = -1; r <= height + 1; r++) {
    const uint8 *from = bits + ptrdiff_t(std::clamp(r, 0, height - 1)) * pitch;
    uint8 *to = origin + ptrdiff_t(r) * ptrdiff_t(pitch);
    std::memcpy(to, from, kWidth * 2);
    std::memcpy(to - 2, from, 2);
    for (int c = kWidth; c < kWidth + kRight; c++) std::memcpy(to + c * 2, from + (kWidth - 1) * 2, 2);
  }
  return origin;
}

// Clearing the pointers makes a second call harmless, and the first call too, since free accepts
// null.
void FreeDisplayBuffers() {
  std::free(GFX.main_depth);
  std::free(GFX.sub_screen_depth);
  GFX.main_depth = GFX.sub_screen_depth = nullptr;
}

}  // namespace

uint64 MrvFramesDropped() { return frames_dropped.load(); }
uint64 MrvFramesPresented() { return mrv ? mrv->FramesPresented() : 0; }

// May be called again: earlier buffers are freed before new ones are allocated. The screen
// pointers refer to memory owned by the window's bitmaps and must not be freed here. Without a
// window only the filter setup is done.
void MrvInitDisplay() {
  Init_2xSaI(565);
  if (!mrv) return;
  BBitmap *main = mrv->Screen(), *sub = mrv->SubScreen();
  std::memset(main->Bits(), 0, size_t(main->BitsLength()));
  std::memset(sub->Bits(), 0, size_t(sub->BitsLength()));
  GFX.main_screen = static_cast<uint16 *>(main->Bits());
  GFX.pitch = uint32(main->BytesPerRow());
  std::free(Delta);
  Delta = static_cast<uint8 *>(std::malloc(kDeltaSize));
  DeltaSize = Delta ? kDeltaSize : 0;
  GFX.sub_screen = static_cast<uint16 *>(sub->Bits());
  FreeDisplayBuffers();
  size_t depth = Settings.hires ? kDepthSizeHires : kDepthSizeLores;
  // One depth byte per 16-bit pixel of row spacing. With a pitch of 1024 this asks for 512 * 480 =
  // 245760 bytes, more than the low-resolution size of 122880.
  depth = std::max(depth, size_t(GFX.pitch / 2) * 480);
  GFX.main_depth = static_cast<uint8 *>(std::malloc(depth));
  GFX.sub_screen_depth = static_cast<uint8 *>(std::malloc(depth));
  // All or nothing: if one allocation fails, the others are released too. The null Delta then
  // makes render_filter return early.
  if (!GFX.main_depth || !GFX.sub_screen_depth || !Delta) {
    FreeDisplayBuffers();
    std::free(Delta);
    Delta = nullptr;
    DeltaSize = 0;
    std::fprintf(stderr, "Out of memory for the frame buffers\n");
    MrvMessage(4, 0, "Out of memory for the frame buffers");
    return;
  }
  // The new change log holds no earlier picture: the filters must redraw everything.
  std::memset(Delta, 0xFF, DeltaSize);
  delta_reseed.store(true);
}

void MrvExit() {
  FreeDisplayBuffers();
  std::free(Delta);
  Delta = nullptr;
  DeltaSize = 0;
  // The save memory is written out before Memory.Deinit, while its data is still there.
  if (Memory.sram_data) Memory.SaveSRAM(MrvGetFilename(".srm"));
  Memory.Deinit();
  MrvDeinitAPU();
  MrvGraphicsDeinit();
}

// Presents one finished frame by way of the current draw mode, then paces the emulation. With no
// window it reports success, so the core carries on.
bool8 MrvDeinitUpdate(int32 width, int32 height, bool8) {
  mrv_main_window *w = mrv;
  if (!w) return TRUE;
  // The option flags are switched on the window thread.
  if (std::atomic_ref<int8_t>(settings.vsync).load()) BScreen(w).WaitForRetrace();
  switch (settings.drawmode) {
    case 0:
      w->DrawDirect(width, height);
      break;
    case 1:
      w->DrawOverlay(width, height);
      break;
    case 2:
      w->DrawStandard(width, height);
      break;
    default:
      break;
  }
  if (std::atomic_ref<int8_t>(settings.snooze).load()) {
    // Times are in microseconds, and 16666 is one frame at 60 Hz. If 10000 have passed since the
    // last tick, it sleeps 6666; a late frame does not sleep. The tick is taken after the sleep,
    // so lost time is not made up by shorter later frames.
    const bigtime_t wait = 16666 - (system_time() - w->prev_tick);
    if (wait > 0) snooze(wait);
    w->prev_tick = system_time();
  }
  w->frames_presented.fetch_add(1);
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// The direct frame-buffer description
// ---------------------------------------------------------------------------------------------

void mrv_main_window::FreeClipLists() {
  // Also copes with a half-made pair, since deleting null does nothing. Drawing walks these lists
  // under draw_locker, so DirectConnected holds it when calling this.
  delete[] di.clip_list;
  delete[] di.view_clip_list;
  di.clip_list = di.view_clip_list = nullptr;
  di.clip_list_count = 0;
}

mrv_main_window::DirectInfo mrv_main_window::DirectInfoCopy() {
  DirectInfo copy;
  if (!draw_locker) return copy;
  draw_locker->Lock();
  // The count is copied but the lists are not, so a reader of the copy must not index them.
  copy = di;
  copy.clip_list = copy.view_clip_list = nullptr;  // pointers are the window's own
  draw_locker->Unlock();
  return copy;
}

void mrv_main_window::DirectConnected(direct_buffer_info *info) {
  if (!draw_locker) return;
  switch (info->buffer_state & B_DIRECT_MODE_MASK) {
    case B_DIRECT_STOP:
      // Taking the lock waits for any drawing in progress, so once this returns the drawing code
      // no longer writes to the frame buffer.
      draw_locker->Lock();
      di.connected = false;
      draw_locker->Unlock();
      break;
    case B_DIRECT_START:
    case B_DIRECT_MODIFY: {
      draw_locker->Lock();
      FreeClipLists();
      // Stays false until the whole description is rebuilt, so the early exit on failed allocation
      // also leaves drawing switched off.
      di.connected = false;
      // Rectangles beyond the limit are ignored. A count of 0 still allocates one element, so null
      // can only mean failure.
      const uint32 count = std::min(info->clip_list_count, kMaxDirectClipRects);
      di.clip_list = new (std::nothrow) clipping_rect[count ? count : 1];
      di.view_clip_list = new (std::nothrow) clipping_rect[count ? count : 1];
      if (!di.clip_list || !di.view_clip_list) {
        // Nothing is drawn through a description that is not whole.
        FreeClipLists();
        draw_locker->Unlock();
        break;
      }
      di.clip_list_count = count;
      std::copy(info->clip_list, info->clip_list + count, di.clip_list);
      di.bytes_per_row = info->bytes_per_row;
      di.pixel_format = info->pixel_format;
      mirvak_is_32 = info->pixel_format == B_RGB32 ? 32 : 16;
      di.bytes_per_pixel = int32(info->bits_per_pixel / 8);
      di.window_bounds = info->window_bounds;
      di.frame_buffer = static_cast<uint8 *>(info->bits);
      // Coordinates are those of the screen, so this counts rows from the top of the frame buffer
      // to the window's last row. Inside uses it as the lower limit for writes.
      di.frame_rows = info->window_bounds.bottom + 1;
      const int32 H = get_height();
      if (!IsFullScreen()) {
        // The menu bar is cut off the drawable area. With a bar height of 19 and the window's top
        // at 100, the picture starts at row 120, and a clip rectangle starting at 100 is moved
        // down to 120. The bar's last row, 119, comes from the untouched bounds in info.
        di.window_bounds.top += menubar_height + 1;
        di.line_bits = di.frame_buffer + ptrdiff_t(di.window_bounds.top) * di.bytes_per_row;
        const int32 bar_last = menubar_height + info->window_bounds.top;
        for (uint32 i = 0; i < count; i++)
          if (di.clip_list[i].top <= bar_last) di.clip_list[i].top = bar_last + 1;
      } else {
        if (settings.mode >= 0 && settings.mode <= 5) {
          const clipping_rect &wb = info->window_bounds;
          for (uint32 i = 0; i < count; i++) {
            clipping_rect &c = di.clip_list[i];
            // Each rectangle is replaced by a centred one of 512 x 2H. On a 640 x 480 screen with
            // H = 224, left is 319 - 255 = 64, right 575, top 239 - 224 = 15 and bottom 462. Mode
            // 6 fills the screen and keeps the rectangles as given.
            c.left = wb.left + wb.right / 2 - 255;
            c.right = c.left + 511;
            c.top = wb.top + wb.bottom / 2 - H;
            c.bottom = c.top + 2 * H - 1;
          }
        }
        // In full screen, row 0 of the picture is the first rectangle's top row; in a window it is
        // the first row below the menu bar.
        di.line_bits = di.frame_buffer + (count ? ptrdiff_t(di.clip_list[0].top) * di.bytes_per_row : 0);
      }
      set_direct_info();
      di.connected = true;
      draw_locker->Unlock();
      break;
    }
    default:
      break;
  }
}

// Gives each clip rectangle its place in the picture. Here right is the width less one, not an
// edge: in a window whose left is 100, a clip from 164 to 227 gives left 64 and right 63, so
// render_pairs starts at source pixel 32 and draws 32 pairs. Full screen starts at 0, since the
// rectangle is the picture itself.
void mrv_main_window::set_direct_info() {
  const bool full = IsFullScreen();
  for (uint32 i = 0; i < di.clip_list_count; i++) {
    const clipping_rect &c = di.clip_list[i];
    clipping_rect &v = di.view_clip_list[i];
    v.left = full ? 0 : c.left - di.window_bounds.left;
    v.top = full ? 0 : c.top - di.window_bounds.top;
    v.right = c.right - c.left;
    v.bottom = c.bottom - di.window_bounds.top;
  }
}

// ---------------------------------------------------------------------------------------------
// Direct drawing
// ---------------------------------------------------------------------------------------------

namespace {

// Rows of the frame buffer below line_bits, and whether n bytes at dst stay inside it.
bool Inside(const mrv_main_window::DirectInfo &d, const uint8 *dst, size_t n) {
  // Tests only the span given, so callers drawing a block test its first byte and its last row.
  return dst >= d.frame_buffer && dst + n <= d.frame_buffer + ptrdiff_t(d.bytes_per_row) * d.frame_rows;
}

}  // namespace

void mrv_main_window::DrawDirect(int32 width, int32) {
  // Source bytes for each pair of output pixels: 2 for a 256-pixel line, 4 for a 512-pixel line.
  // Either way 256 pairs fill the 512 columns.
  const int32 step = width > 256 ? 4 : 2;
  if (needs_clear.load()) ClearScreen();
  // Held until the frame is presented, so DirectConnected can't replace the description or its
  // lists halfway through.
  draw_locker->Lock();
  if (di.connected) {
    switch (settings.mode) {
      case 0:
        render_scan_or_double(step, false);
        break;
      case 1:
        render_scan_or_double(step, true);
        break;
      case 2:
        render_lcd(step);
        break;
      case 3:
        render_2xsai();
        break;
      case 4:
        render_s2xsai();
        break;
      case 5:
        render_seagle();
        break;
      case 6:
        if (IsFullScreen()) {
          const int32 H = get_height();
          for (uint32 i = 0; i < di.clip_list_count; i++) {
            // This mode stretches the picture to 640 x 480 at 16 bits per pixel. The first byte
            // and the last row of 1280 bytes are tested before anything is written.
            const uint8 *last = di.line_bits + ptrdiff_t(479) * di.bytes_per_row;
            if (!Inside(di, di.line_bits, 1) || !Inside(di, last, 640 * 2)) break;
            draw_16_to_16_multi(static_cast<uint8 *>(screen_bitmap.Bits()), di.line_bits,
                                width > 256 ? 8 : 4, 0, 256, H, 640, 480,
                                screen_bitmap.BytesPerRow(), di.bytes_per_row);
          }
        }
        break;
      default:
        break;
    }
    PresentFrame();
  }
  draw_locker->Unlock();
}

void mrv_main_window::render_scan_or_double(int32 step, bool scanlines) {
  // A row step of 2 writes even rows only and leaves the odd ones as they are; a step of 1 draws
  // each source row twice.
  render_pairs(step, scanlines ? 2 : 1, draw_line16to8double, draw_line16to16double,
               draw_line16to32double);
}

void mrv_main_window::render_lcd(int32 step) {
  render_pairs(step, 2, draw_line16to8lcd, draw_line16to16lcd, draw_line16to32lcd);
}

// Draws the visible parts of the doubled picture, choosing the converter by the screen's pixel
// format. An unlisted format draws nothing.
void mrv_main_window::render_pairs(int32 step, int32 row_step, MrvRowConverter to8,
                                   MrvRowConverter to16, MrvRowConverter to32) {
  MrvRowConverter convert = di.pixel_format == B_CMAP8   ? to8
                            : di.pixel_format == B_RGB16 ? to16
                            : di.pixel_format == B_RGB32 ? to32
                                                         : nullptr;
  if (!convert) return;
  const int32 H = get_height();
  const uint8 *bits = static_cast<const uint8 *>(screen_bitmap.Bits());
  const int32 bpr = screen_bitmap.BytesPerRow();
  for (uint32 i = 0; i < di.clip_list_count; i++) {
    const clipping_rect &c = di.clip_list[i];
    const clipping_rect &v = di.view_clip_list[i];
    int32 pairs = (v.right + 1) / 2;
    // Two screen columns share one source step, hence the halving. With a row of 1024 bytes, a
    // step of 4 and an offset of 800, at most (1024 - 800) / 4 = 56 pairs remain; an offset past
    // the row's end leaves none.
    const ptrdiff_t src_offset = ptrdiff_t(v.left / 2) * step;
    // Never past the end of a source row.
    if (src_offset + ptrdiff_t(pairs) * step > bpr) pairs = int32(std::max<ptrdiff_t>(0, (bpr - src_offset) / step));
    for (int32 yy = 0; yy < 2 * H; yy += row_step) {
      if (yy < v.top || yy > v.bottom) continue;
      uint8 *dst = di.line_bits + ptrdiff_t(yy) * di.bytes_per_row + ptrdiff_t(c.left) * di.bytes_per_pixel;
      // A row that would leave the frame buffer is skipped whole, not shortened.
      if (!Inside(di, dst, size_t(pairs) * 2 * size_t(di.bytes_per_pixel))) continue;
      convert(bits + ptrdiff_t(yy / 2) * bpr + src_offset, dst, pairs, step);
    }
  }
}

void mrv_main_window::render_filter(int which) {
  const int32 H = get_height();
  if (!Delta) return;
  for (uint32 i = 0; i < di.clip_list_count; i++) {
    const clipping_rect &c = di.clip_list[i];
    // The filter kernels are given no clip rectangle and write the full 512 x 2H picture, so a
    // rectangle of another size, as when the window is partly covered, is passed over.
    if (c.right - c.left != 511 || c.bottom - c.top + 1 != 2 * H) continue;
    if (di.pixel_format != B_RGB16 && di.pixel_format != B_RGB32) continue;
    uint8 *dst = di.line_bits + ptrdiff_t(c.left) * di.bytes_per_pixel;
    if (!Inside(di, dst, 1) || !Inside(di, dst + ptrdiff_t(2 * H - 1) * di.bytes_per_row, 512 * size_t(di.bytes_per_pixel)))
      continue;
    const uint32 pitch = uint32(screen_bitmap.BytesPerRow());
    const int height = (c.bottom - c.top + 1) / 2;
    if (pitch < 2 * (256 + 4) + 2) continue;
    uint8 *src = EdgeExtended(static_cast<const uint8 *>(screen_bitmap.Bits()), pitch, height);
    // The exchange reads and clears the request in one step, so one raised afterwards by the
    // window thread waits for the next frame. At height 224 and pitch 1024 the log needs 225 *
    // 1024 = 230400 bytes.
    if (delta_reseed.exchange(false) && size_t(height + 1) * pitch <= DeltaSize) ReseedDelta(src, pitch, 256, height);
    if (which == 0) _2xSaI(src, pitch, Delta, dst, uint32(di.bytes_per_row), 256, height);
    if (which == 1) Super2xSaI(src, pitch, Delta, dst, uint32(di.bytes_per_row), 256, height);
    if (which == 2) SuperEagle(src, pitch, Delta, dst, uint32(di.bytes_per_row), 256, height);
  }
}

void mrv_main_window::render_2xsai() { render_filter(0); }
void mrv_main_window::render_s2xsai() { render_filter(1); }
void mrv_main_window::render_seagle() { render_filter(2); }

void mrv_main_window::DrawOverlay(int32 width, int32 height) {
  // After 50 ms without the window lock the frame is dropped, so a busy window thread can't hold
  // up the emulation for longer.
  if (!overlay_bitmap || LockWithTimeout(50000) != B_OK) {
    frames_dropped.fetch_add(1);
    return;
  }
  draw_16_to_ycbr_multi(static_cast<const uint8 *>(screen_bitmap.Bits()),
                        static_cast<uint8 *>(overlay_bitmap->Bits()), std::clamp(width, 1, 512),
                        std::clamp(height, 1, 478), 512, 224, screen_bitmap.BytesPerRow(),
                        overlay_bitmap->BytesPerRow());
  Unlock();
  PresentFrame();
}

void mrv_main_window::DrawStandard(int32 width, int32 height) {
  if (LockWithTimeout(50000) != B_OK) {
    frames_dropped.fetch_add(1);
    return;
  }
  // Rectangle edges are inclusive, so a width of 256 becomes 0 to 255. The picture is scaled to
  // the view's full bounds.
  view->DrawBitmap(&screen_bitmap, BRect(0, 0, float(std::clamp(width, 1, 512) - 1), float(std::clamp(height, 1, 478) - 1)),
                   view->Bounds());
  Unlock();
}

// ---------------------------------------------------------------------------------------------
// Modes (window thread)
// ---------------------------------------------------------------------------------------------

void mrv_main_window::SetDrawMode(int32 mode) {
  if (mode < 0 || mode > 2 || (mode == 1 && !overlay_bitmap)) return;
  // Code that needs both locks must take them in this order. SetGraphicsMode takes main_locker
  // again below, so that lock has to allow nesting.
  main_locker.Lock();
  sound_locker.lock();
  // Set before SetGraphicsMode is called, which reads it to decide whether to clear the frame
  // buffer.
  settings.drawmode = int8_t(mode);
  view->ClearViewOverlay();
  if (mode == 1) {
    rgb_color key{};
    view->SetViewOverlay(overlay_bitmap, overlay_bitmap->Bounds(), view->Bounds(), &key, B_FOLLOW_ALL,
                         B_OVERLAY_FILTER_HORIZONTAL | B_OVERLAY_FILTER_VERTICAL);
    view->SetViewColor(key);
    clear_ycbr(static_cast<uint8 *>(overlay_bitmap->Bits()), 224, overlay_bitmap->BytesPerRow());
    set_flags(B_NOT_ZOOMABLE);
  } else {
    view->SetViewColor(0, 0, 0, 255);
    SetGraphicsMode(settings.mode, false);
    set_flags(B_NOT_RESIZABLE | B_NOT_ZOOMABLE);
  }
  view->Invalidate();
  // Whatever the view showed meanwhile is not what the change log holds.
  needs_clear.store(true);
  main_locker.Unlock();
  sound_locker.unlock();
}

void mrv_main_window::SetGraphicsMode(int32 mode, bool clear) {
  if (mode < 0 || mode > 6) return;
  main_locker.Lock();
  settings.mode = int8_t(mode);
  // Other modes drew over the picture the change log stands for.
  delta_reseed.store(true);
  // Sizes are one less than the pixel count: 511 stands for 512 columns, and 2H - 1 for 2H rows.
  ResizeTo(511, float(2 * get_height() - 1));
  // In full screen the picture's rectangle depends on the mode.
  if (IsFullScreen()) Reconnect(false);
  draw_locker->Lock();
  const bool connected = di.connected;
  draw_locker->Unlock();
  // Runs after draw_locker is released, since DirectClear takes it itself. Mode 0 rewrites each
  // visible row on its own, while modes 1 and 2 would leave old odd rows showing.
  if (mode != 0 && connected && settings.drawmode != 1) DirectClear(clear);
  main_locker.Unlock();
}

// Blackens only the visible parts of the window's picture area, row by row within each clip
// rectangle.
void mrv_main_window::DirectClear(bool clear) {
  if (!clear) return;
  draw_locker->Lock();
  if (di.connected) {
    const int32 rows = di.window_bounds.bottom - di.window_bounds.top;
    for (uint32 i = 0; i < di.clip_list_count; i++) {
      const clipping_rect &c = di.clip_list[i];
      for (int32 yy = 0; yy <= rows; yy++) {
        if (yy < c.top - di.window_bounds.top || yy > c.bottom - di.window_bounds.top) continue;
        // yy counts from the window's top, but in full screen line_bits starts at the picture's
        // first row: address the row from the frame buffer itself.
        uint8 *dst = di.frame_buffer + ptrdiff_t(di.window_bounds.top + yy) * di.bytes_per_row +
                     ptrdiff_t(c.left) * di.bytes_per_pixel;
        const size_t n = size_t(c.right - c.left + 1) * size_t(di.bytes_per_pixel);
        if (Inside(di, dst, n)) std::memset(dst, 0, n);
      }
    }
    PresentFrame();
  }
  draw_locker->Unlock();
}

void mrv_main_window::ResizeTo(float width, float height) {
  // A full-screen window keeps the screen's size.
  if (IsFullScreen()) return;
  // Makes room for the menu bar: with a bar height of 19, a picture height of 447 becomes 467,
  // which is 20 rows for the bar and 448 for the picture.
  BDirectWindow::ResizeTo(width, height + float(menubar_height + 1));
}

// Touches the change log, not the screen. Inverting each word makes each logged pixel differ from
// its former value, so an unchanged picture is drawn again by the next filter frame.
void mrv_main_window::ClearScreen() {
  if (Delta) {
    const size_t words = DeltaSize / 4;
    for (size_t i = 0; i < words; i++) {
      uint32 w;
      std::memcpy(&w, Delta + i * 4, 4);
      w = ~w;
      std::memcpy(Delta + i * 4, &w, 4);
    }
  }
  needs_clear.store(false);
}

void mrv_main_window::ScreenChanged(BRect, color_space) {
  // Full-screen mode changes are not recorded, or leaving full screen would restore the wrong
  // mode.
  if (!IsFullScreen()) BScreen(this).GetMode(&desktop_mode);
}

void mrv_main_window::ToggleFullScreen() {
  if (!has_fullscreen_mode) return;
  main_locker.Lock();
  if (IsFullScreen()) {
    // Full screen is left before ResizeTo, which does nothing while it is on. On the way in it is
    // set before SetMode, so ScreenChanged keeps the desktop's mode.
    SetFullScreen(false);
    view->MoveTo(0, float(menubar_height + 1));
    view->ResizeBy(0, -float(menubar_height + 1));
    BScreen(this).SetMode(&desktop_mode);
    ResizeTo(511, float(2 * get_height() - 1));
  } else {
    SetFullScreen(true);
    view->MoveTo(0, 0);
    view->ResizeBy(0, float(menubar_height + 1));
    BScreen(this).SetMode(&fullscreen_mode);
    // Clear from the top of the screen, not from the picture's first row.
    draw_locker->Lock();
    if (di.connected && di.frame_buffer) {
      const int32 rows = di.window_bounds.bottom + 1;
      // Clears whole rows including the padding; the limits keep the count between 0 and
      // frame_rows.
      std::memset(di.frame_buffer, 0, size_t(std::max(0, std::min(rows, di.frame_rows))) * size_t(di.bytes_per_row));
      PresentFrame();
    }
    draw_locker->Unlock();
    needs_clear.store(true);
  }
  main_locker.Unlock();
}
