// A view: a child widget of a window, placed in window coordinates. In a window with a frame
// buffer (BDirectWindow) drawing (the view colour, DrawBitmap) goes into that buffer, as on a
// screen, and an overlay bitmap is shown over the view's rectangle where the view colour is the
// overlay key; in any other window a view paints its view colour itself (white unless set; none
// when transparent), over the window's own white.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "kit/GraphicsDefs.h"
#include "kit/Message.h"

class QWidget;
class KitViewWidget;
class BWindow;
class BBitmap;

enum : uint32_t {
  B_FOLLOW_NONE = 0,
  B_FOLLOW_ALL = 0xFFFF,
  B_FOLLOW_LEFT_TOP = 0x1111,
};
enum : uint32_t {
  B_WILL_DRAW = 0x20000000,
  B_PULSE_NEEDED = 0x08000000,
  B_FRAME_EVENTS = 0x04000000,
  B_NAVIGABLE = 0x02000000,
};
// Overlay options.
enum : uint32_t { B_OVERLAY_FILTER_HORIZONTAL = 0x10000, B_OVERLAY_FILTER_VERTICAL = 0x20000 };
enum { B_ENTERED_VIEW = 0, B_INSIDE_VIEW = 1, B_EXITED_VIEW = 2 };

class BView {
 public:
  BView(BRect frame, const char *name, uint32_t resizing_mode, uint32_t flags);
  virtual ~BView();
  BView(const BView &) = delete;
  BView &operator=(const BView &) = delete;

  virtual void AttachedToWindow() {}
  virtual void MouseDown(BPoint where) { (void)where; }
  virtual void MouseUp(BPoint where) { (void)where; }
  virtual void MouseMoved(BPoint where, uint32_t transit, const BMessage *drag) {
    (void)where;
    (void)transit;
    (void)drag;
  }
  // The mouse buttons of the event being delivered (bit 0 primary, 1 secondary, 2 tertiary).
  uint32_t CurrentButtons() const { return buttons_; }

  BWindow *Window() const { return window_; }
  const char *Name() const { return name_.c_str(); }
  BRect Bounds() const;  // (0, 0)-(w - 1, h - 1)
  BRect Frame() const;   // in the window
  void MoveTo(float x, float y);
  void ResizeTo(float width, float height);
  void ResizeBy(float dw, float dh);
  BPoint ConvertToScreen(BPoint p) const;
  void MakeFocus(bool focus = true);
  bool IsFocus() const;

  void SetViewColor(rgb_color color);
  void SetViewColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { SetViewColor({r, g, b, a}); }
  rgb_color ViewColor() const;
  // Repaints the view colour into the frame buffer (GUI thread; posted from others).
  void Invalidate();
  // Draws source of bitmap (B_RGB16) scaled to destination (view coordinates) into the frame
  // buffer, nearest pixel. Any thread, with the window locked.
  void DrawBitmap(const BBitmap *bitmap, BRect source, BRect destination);
  status_t SetViewOverlay(const BBitmap *overlay, BRect source, BRect destination,
                          rgb_color *key, uint32_t resizing_mode, uint32_t options);
  void ClearViewOverlay();
  const BBitmap *Overlay() const { return overlay_.load(); }
  uint32_t ResizingMode() const { return resizing_mode_; }

  QWidget *Widget() const;
  // Kit internals.
  void Attach(BWindow *window);
  void Detach();
  void DeliverMouse(int kind, BPoint where, uint32_t buttons);

 private:
  KitViewWidget *widget_;
  BWindow *window_ = nullptr;
  std::string name_;
  uint32_t resizing_mode_;
  std::atomic<uint32_t> color_{0xFFFFFFFFu};  // rgba packed
  std::atomic<const BBitmap *> overlay_{nullptr};
  uint32_t buttons_ = 0;
};
