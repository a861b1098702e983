// Windows in the BeOS shape, over Qt Widgets. BWindow is a top-level widget with absolutely
// placed children; BDirectWindow adds a drawable frame buffer of its own (a persistent pixel
// surface per window with a clip list) that is shown by the GUI thread when PresentFrame asks.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "kit/Application.h"
#include "kit/GraphicsDefs.h"
#include "kit/KitHost.h"

class QWidget;
class QPainter;
class KitWindowWidget;
class BView;
class BBitmap;

class BWindow : public BLooper {
 public:
  BWindow(BRect frame, const char *title, window_look look, uint32_t flags,
          uint32_t workspace = B_CURRENT_WORKSPACE);
  ~BWindow() override;

  void Show();
  void Hide();
  bool IsHidden() const;
  // Closes and deletes the window (on the GUI thread; from another thread it is posted).
  void Quit();
  virtual bool QuitRequested() { return true; }
  virtual void WindowActivated(bool active) { (void)active; }
  virtual void ScreenChanged(BRect frame, color_space space) {
    (void)frame;
    (void)space;
  }
  virtual void FrameResized(float width, float height) {
    (void)width;
    (void)height;
  }
  void MessageReceived(BMessage *message) override;

  // Readable from any thread.
  bool IsActive() const { return active_.load(); }
  // Posted to the GUI thread when called from another thread.
  void SetTitle(const char *title);
  std::string Title() const;
  void SetFlags(uint32_t flags);
  uint32_t Flags() const { return flags_; }
  // Inclusive sizes: ResizeTo(511, 447) gives 512 x 448 pixels of content.
  void ResizeTo(float width, float height);
  void MoveTo(float x, float y);
  void MoveTo(BPoint p) { MoveTo(p.x, p.y); }
  void SetSizeLimits(float min_width, float max_width, float min_height, float max_height);
  BRect Bounds() const;  // (0, 0)-(w - 1, h - 1)
  BRect Frame() const;   // content in screen coordinates
  void AddChild(BView *view);
  bool RemoveChild(BView *view);
  // Command + key posts a copy of message to this window. Every window has Command+W, which
  // posts B_QUIT_REQUESTED.
  void AddShortcut(uint32_t key, uint32_t modifiers, BMessage *message);
  void Activate(bool active = true);

  QWidget *Widget() const;
  // Hooks of the widget (GUI thread).
  virtual void PaintContent(QPainter *painter);
  // The content changed size by (dw, dh): views that follow the window grow with it.
  virtual void ContentResized(int dw, int dh);
  virtual void ContentHidden() {}
  void ActivationChanged(bool active);
  void CloseRequestedByUser();

 protected:
  KitWindowWidget *widget_;
  std::vector<BView *> children_;

 private:
  std::atomic<bool> active_{false};
  mutable std::mutex title_mutex_;
  std::string title_;
  uint32_t flags_;
  float min_w_ = 0, max_w_ = 1e6f, min_h_ = 0, max_h_ = 1e6f;
  bool quitting_ = false;
  std::vector<int> shortcut_keys_;  // the window's own Command+key shortcuts
  friend class BView;
};

enum direct_buffer_state : uint32_t {
  B_DIRECT_MODE_MASK = 15,
  B_DIRECT_START = 0,
  B_DIRECT_STOP = 1,
  B_DIRECT_MODIFY = 2,
};

constexpr uint32_t kMaxDirectClipRects = 16;

// What DirectConnected receives: the frame buffer, its format, the window's content in
// "screen" coordinates (here the window's own surface, so (0, 0) is the content's top left)
// and the visible rectangles, all inclusive.
struct direct_buffer_info {
  uint32_t buffer_state;
  void *bits;
  int32_t bytes_per_row;
  uint32_t bits_per_pixel;
  color_space pixel_format;
  clipping_rect window_bounds;
  uint32_t clip_list_count;
  clipping_rect clip_list[kMaxDirectClipRects];
};

class BDirectWindow : public BWindow {
 public:
  BDirectWindow(BRect frame, const char *title, window_look look, uint32_t flags,
                uint32_t workspace = B_CURRENT_WORKSPACE);
  ~BDirectWindow() override;

  // Called on the GUI thread: START when first shown, MODIFY after a resize, a full-screen or a
  // mode change, STOP before the surface changes or goes away. Drawing into bits is allowed
  // until the next call.
  virtual void DirectConnected(direct_buffer_info *info) { (void)info; }

  // Synchronous: DirectConnected has run before it returns.
  status_t SetFullScreen(bool enable);
  bool IsFullScreen() const { return fullscreen_.load(); }

  // Shows the surface as it is now (any thread; the writer must be done with it). Not part of
  // the original interface: it stands in for a screen that shows what is written at once.
  void PresentFrame();

  // Kit internals (GUI thread).
  void PaintContent(QPainter *painter) override;
  void ContentResized(int dw, int dh) override;
  void ContentHidden() override;
  void ScreenModeChanged();
  void StopDirect();
  // Draws into the surface at a rectangle in window coordinates (views' drawing).
  void FillSurfaceRect(BRect rect, rgb_color color);
  void DrawBitmapIntoSurface(const BBitmap *bitmap, BRect source, BRect destination);
  // A rectangle of the window in surface pixels. In full screen the window is the screen of the
  // mode, shown scaled on the desktop's own: a view that covers the window covers the surface.
  BRect WindowToSurface(BRect rect) const;

 protected:
  // Ends direct access, makes a fresh surface and calls DirectConnected again.
  void Reconnect(bool first);

 private:
  void PaintOverlays(QPainter *painter, double sx, double sy, int ox, int oy);
  KitPicture FrontCopy() const;
  friend void kit_visible_region_changed(BDirectWindow *window);

  mutable std::mutex surface_mutex_;  // surface storage and the presented copy
  std::vector<uint8_t> surface_;
  int32_t surf_w_ = 0, surf_h_ = 0, surf_bpr_ = 0;
  color_space surf_space_ = B_RGB32;
  KitPicture front_;
  bool connected_ = false;  // GUI thread only
  std::atomic<bool> fullscreen_{false};
  std::atomic<bool> update_posted_{false};
  BRect windowed_frame_;
};

// The 8-bit screen palette and its inverse table (15-bit colour -> index), built once.
struct color_map {
  rgb_color color_list[256];
  uint8_t inversion_map[32768];
};
const color_map *system_colors();
