/*
 * Puts the windows, views, screen modes and direct frame buffers of the kit on Qt widgets. Qt
 * events enter through two widget classes and are handed to the owning BWindow or BView; closing
 * and shortcuts are posted as messages instead of being acted on at once. A BDirectWindow owns a
 * surface that its client draws into; PresentFrame copies it to a front picture, which
 * PaintContent later shows on the GUI thread. Reconnect rebuilds the surface on a change of size,
 * mode or visibility. The mode list and the open direct windows live in one global ScreenState
 * under its own mutex.
 */
#include "kit/Window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "kit/Bitmap.h"
#include "kit/Screen.h"
#include "kit/View.h"

// ---------------------------------------------------------------------------------------------
// Widgets
// ---------------------------------------------------------------------------------------------

class KitWindowWidget : public QWidget {
 public:
  explicit KitWindowWidget(BWindow *owner) : owner_(owner) {
    setAcceptDrops(true);
    // Qt then does not clear the widget before painting, so PaintContent must fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  BWindow *owner_;

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    owner_->PaintContent(&painter);
  }
  void resizeEvent(QResizeEvent *e) override {
    // An invalid old size counts as no change; otherwise views that follow the window would grow
    // by its full size.
    const QSize old = e->oldSize().isValid() ? e->oldSize() : e->size();
    owner_->ContentResized(e->size().width() - old.width(), e->size().height() - old.height());
  }
  // No size change, so the views stay as they are, but a BDirectWindow uses the call to set up its
  // surface.
  void showEvent(QShowEvent *) override { owner_->ContentResized(0, 0); }
  void hideEvent(QHideEvent *) override { owner_->ContentHidden(); }
  void changeEvent(QEvent *e) override {
    if (e->type() == QEvent::ActivationChange) owner_->ActivationChanged(isActiveWindow());
    QWidget::changeEvent(e);
  }
  void closeEvent(QCloseEvent *e) override {
    // An accepted close would hide the window at once. Ignoring it leaves the decision to
    // QuitRequested, reached through the posted message.
    e->ignore();
    owner_->CloseRequestedByUser();
  }
  void dragEnterEvent(QDragEnterEvent *e) override {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent *e) override {
    BMessage m(B_SIMPLE_DATA);
    for (const QUrl &url : e->mimeData()->urls()) {
      if (!url.isLocalFile()) continue;
      entry_ref ref(url.toLocalFile().toStdString());
      m.AddRef("refs", &ref);
    }
    // Nothing is posted when the drop held no local files, so a receiver of this message finds at
    // least one ref.
    if (m.HasField("refs")) owner_->PostMessage(&m);
    e->acceptProposedAction();
  }
};

class KitViewWidget : public QWidget {
 public:
  KitViewWidget(BView *owner) : owner_(owner) {
    // Without tracking Qt reports moves only while a button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
  }
  BView *owner_;

 protected:
  // A window with a frame buffer paints it under every view, the view colours in it; in any
  // other window a view paints its own colour (none when it is transparent).
  void paintEvent(QPaintEvent *) override {
    BWindow *window = owner_->Window();
    const rgb_color c = owner_->ViewColor();
    if (!window || dynamic_cast<BDirectWindow *>(window) || c.alpha == 0) return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(c.red, c.green, c.blue));
  }
  // Keeps the left, right and middle bits (1, 2, 4). On a release Qt has already taken out the
  // button that went up.
  static uint32_t Buttons(QMouseEvent *e) { return uint32_t(e->buttons()) & 7; }
  void mousePressEvent(QMouseEvent *e) override {
    owner_->DeliverMouse(0, BPoint(e->position().x(), e->position().y()), Buttons(e));
  }
  void mouseReleaseEvent(QMouseEvent *e) override {
    owner_->DeliverMouse(1, BPoint(e->position().x(), e->position().y()), Buttons(e));
  }
  void mouseMoveEvent(QMouseEvent *e) override {
    owner_->DeliverMouse(2, BPoint(e->position().x(), e->position().y()), Buttons(e));
  }
};

// One owner per key, or Qt fires neither ("ambiguous"): a menu item under root with a key the
// window serves hands it to the window, which also serves it while the menu bar is away (full
// screen). The item still shows the key.
static void ReleaseFromMenus(QWidget *root, const QKeySequence &sequence) {
  // A std::function, so that the lambda can call itself for submenus.
  std::function<void(const QList<QAction *> &)> release = [&](const QList<QAction *> &actions) {
    for (QAction *action : actions) {
      if (action->shortcut() == sequence) {
        action->setShortcut(QKeySequence());
        // Qt shows the text after a tab in the shortcut column. Since the shortcut is now empty, a
        // second pass does not match this item and cannot add the text twice.
        action->setText(action->text() + "\t" + sequence.toString(QKeySequence::NativeText));
      }
      if (QMenu *menu = action->menu()) release(menu->actions());
    }
  };
  // findChildren looks at descendants only, so a root that is itself a menu bar is handled here.
  if (auto *bar = qobject_cast<QMenuBar *>(root)) release(bar->actions());
  for (QMenuBar *bar : root->findChildren<QMenuBar *>()) release(bar->actions());
}

// ---------------------------------------------------------------------------------------------
// BWindow
// ---------------------------------------------------------------------------------------------

BWindow::BWindow(BRect frame, const char *title, window_look look, uint32_t flags, uint32_t)
    : widget_(new KitWindowWidget(this)), title_(title ? title : ""), flags_(flags) {
  if (look == B_FLOATING_WINDOW_LOOK) widget_->setWindowFlag(Qt::Tool);
  if (flags & B_NOT_CLOSABLE) {
    // No close button that would do nothing: the title bar offers what the window allows.
    widget_->setWindowFlags(widget_->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    widget_->setWindowFlag(Qt::WindowCloseButtonHint, false);
  }
  widget_->setWindowTitle(QString::fromStdString(title_));
  widget_->move(int(frame.left), int(frame.top));
  ResizeTo(frame.Width(), frame.Height());
  if (be_app) be_app->AddWindow(this);
  // Command+W asks a window to close, as on BeOS (it decides in QuitRequested).
  AddShortcut('W', B_COMMAND_KEY, new BMessage(B_QUIT_REQUESTED));
}

BWindow::~BWindow() {
  if (be_app) be_app->RemoveWindow(this);
  // Qt deletes a widget's children along with it. Detaching first takes the views' widgets out, as
  // each is deleted by its own BView.
  for (BView *v : children_) v->Detach();
  delete widget_;
  widget_ = nullptr;
}

void BWindow::Show() {
  widget_->show();
  // A window that appears is the active one, as the user expects, also without a window manager.
  widget_->raise();
  widget_->activateWindow();
}
void BWindow::Hide() { widget_->hide(); }
bool BWindow::IsHidden() const { return !widget_->isVisible(); }

void BWindow::Quit() {
  if (!BApplication::IsGuiThread()) {
    PostMessage(B_QUIT_REQUESTED);
    return;
  }
  // A second request while the deletion is queued must not queue another.
  if (quitting_) return;
  quitting_ = true;
  widget_->hide();
  if (be_app) be_app->ActivateFirstWindowIfNone();
  // Deleted once the current dispatch has returned.
  BWindow *self = this;
  QMetaObject::invokeMethod(
      qApp,
      [self]() {
        // A quitting application may have deleted it already.
        if (!be_app || !be_app->HasWindow(self)) return;
        delete self;
      },
      Qt::QueuedConnection);
}

void BWindow::MessageReceived(BMessage *message) {
  if (message->what == B_QUIT_REQUESTED) {
    // A QuitRequested that returns false keeps the window open.
    if (QuitRequested()) Quit();
  }
}

void BWindow::SetTitle(const char *title) {
  std::string t = title ? title : "";
  {
    // Title may be called from another thread, so the string has its own lock; the widget is
    // touched on the GUI thread only.
    std::lock_guard<std::mutex> hold(title_mutex_);
    title_ = t;
  }
  if (BApplication::IsGuiThread()) {
    widget_->setWindowTitle(QString::fromStdString(t));
  } else {
    QWidget *w = widget_;
    kit_post_to_gui(w, [w, t]() { w->setWindowTitle(QString::fromStdString(t)); });
  }
}

std::string BWindow::Title() const {
  std::lock_guard<std::mutex> hold(title_mutex_);
  return title_;
}

void BWindow::SetFlags(uint32_t flags) {
  flags_ = flags;
  QSize s = widget_->size();
  if (flags & B_NOT_RESIZABLE) {
    widget_->setFixedSize(s);
  } else {
    // Limits are kept as right minus left, one less than the pixel count: a minimum of 319 means
    // 320 pixels.
    widget_->setMinimumSize(int(min_w_) + 1, int(min_h_) + 1);
    widget_->setMaximumSize(std::min(int(max_w_) + 1, QWIDGETSIZE_MAX),
                            std::min(int(max_h_) + 1, QWIDGETSIZE_MAX));
  }
}

void BWindow::ResizeTo(float width, float height) {
  // Width is right minus left: 639 gives 640 pixels. A negative size still leaves one pixel.
  int w = std::max(1, int(width) + 1), h = std::max(1, int(height) + 1);
  if (flags_ & B_NOT_RESIZABLE) {
    widget_->setFixedSize(w, h);
  } else {
    // The old minimum would stop the window from shrinking below it. SetFlags puts the limits back
    // afterwards, and Qt then adjusts a size that breaks them.
    widget_->setMinimumSize(0, 0);
    widget_->resize(w, h);
    SetFlags(flags_);
  }
}

void BWindow::MoveTo(float x, float y) { widget_->move(int(x), int(y)); }

void BWindow::SetSizeLimits(float min_width, float max_width, float min_height, float max_height) {
  min_w_ = min_width;
  max_w_ = max_width;
  min_h_ = min_height;
  max_h_ = max_height;
  // For a fixed-size window the limits are only stored; they take effect when SetFlags is called
  // without B_NOT_RESIZABLE.
  if (!(flags_ & B_NOT_RESIZABLE)) SetFlags(flags_);
}

BRect BWindow::Bounds() const {
  return BRect(0, 0, float(widget_->width() - 1), float(widget_->height() - 1));
}

BRect BWindow::Frame() const {
  // The content area on the screen, without title bar or border. Edges are inclusive: 640 pixels
  // from x = 100 end at 739.
  QPoint p = widget_->mapToGlobal(QPoint(0, 0));
  return BRect(p.x(), p.y(), p.x() + widget_->width() - 1, p.y() + widget_->height() - 1);
}

void BWindow::AddChild(BView *view) {
  if (!view || view->Window() == this) return;
  // Listed before Attach, so that the view is already a child when its AttachedToWindow runs.
  children_.push_back(view);
  view->Attach(this);
  // A menu bar that comes later gives up the window's keys too.
  for (int combined : shortcut_keys_) ReleaseFromMenus(view->Widget(), QKeySequence(combined));
}

// The view is only taken out, not deleted: it goes back to the caller, or to its own destructor,
// which also comes through here.
bool BWindow::RemoveChild(BView *view) {
  auto it = std::find(children_.begin(), children_.end(), view);
  if (it == children_.end()) return false;
  children_.erase(it);
  view->Detach();
  return true;
}

void BWindow::PaintContent(QPainter *painter) {
  // Where no view paints, white, as an empty view would.
  painter->fillRect(widget_->rect(), Qt::white);
}

void BWindow::AddShortcut(uint32_t key, uint32_t, BMessage *message) {
  // Takes ownership: the message is copied and deleted at once, so the caller must not use it
  // again. A null message posts an empty one.
  BMessage copy = message ? *message : BMessage();
  delete message;
  // The command key is Alt here, and the letter is raised to upper case, so 'w' and 'W' name the
  // same shortcut.
  const QKeySequence sequence(int(Qt::ALT) | int(QChar(char(key)).toUpper().unicode()));
  // Remembered for AddChild, which must clear the same keys from menu bars added later.
  shortcut_keys_.push_back(sequence[0].toCombined());
  ReleaseFromMenus(widget_, sequence);
  auto *shortcut = new QShortcut(sequence, widget_);
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, widget_, [this, copy]() { PostMessage(&copy); });
}

void BWindow::Activate(bool active) {
  if (active) {
    widget_->raise();
    widget_->activateWindow();
  }
}

QWidget *BWindow::Widget() const { return widget_; }

void BWindow::ActivationChanged(bool active) {
  // Passes on real changes only, so WindowActivated is not called twice in a row with the same
  // state.
  if (active == active_.load()) return;
  active_.store(active);
  WindowActivated(active);
}

void BWindow::ContentResized(int dw, int dh) {
  if (dw == 0 && dh == 0) return;
  // Views with any other resizing mode keep their place and size.
  for (BView *v : children_)
    if (v->ResizingMode() == B_FOLLOW_ALL) v->ResizeBy(float(dw), float(dh));
}

void BWindow::CloseRequestedByUser() { PostMessage(B_QUIT_REQUESTED); }

// ---------------------------------------------------------------------------------------------
// BView
// ---------------------------------------------------------------------------------------------

static uint32_t PackColor(rgb_color c) {
  // Red is the lowest byte. One 32-bit value can be stored atomically, so a reader in another
  // thread never sees half of a colour change.
  return uint32_t(c.red) | uint32_t(c.green) << 8 | uint32_t(c.blue) << 16 | uint32_t(c.alpha) << 24;
}
static rgb_color UnpackColor(uint32_t v) {
  return rgb_color{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

BView::BView(BRect frame, const char *name, uint32_t resizing_mode, uint32_t)
    : widget_(new KitViewWidget(this)), name_(name ? name : ""), resizing_mode_(resizing_mode) {
  widget_->setGeometry(int(frame.left), int(frame.top), int(frame.Width()) + 1, int(frame.Height()) + 1);
}

BView::~BView() {
  // RemoveChild also takes the widget out of the window. If the window was deleted first, Detach
  // has set window_ to null, so either order deletes the widget once.
  if (window_) window_->RemoveChild(this);
  delete widget_;
}

void BView::Attach(BWindow *window) {
  window_ = window;
  widget_->setParent(window->Widget());
  // setParent hides a widget, so it has to be shown again. The hook comes last, when window and
  // widget are both in place.
  widget_->show();
  AttachedToWindow();
}

void BView::Detach() {
  window_ = nullptr;
  if (widget_) widget_->setParent(nullptr);
}

BRect BView::Bounds() const { return BRect(0, 0, widget_->width() - 1, widget_->height() - 1); }
BRect BView::Frame() const {
  QRect g = widget_->geometry();
  return BRect(g.x(), g.y(), g.x() + g.width() - 1, g.y() + g.height() - 1);
}
void BView::MoveTo(float x, float y) { widget_->move(int(x), int(y)); }
void BView::ResizeTo(float width, float height) { widget_->resize(int(width) + 1, int(height) + 1); }
void BView::ResizeBy(float dw, float dh) {
  widget_->resize(widget_->width() + int(dw), widget_->height() + int(dh));
}
BPoint BView::ConvertToScreen(BPoint p) const {
  QPoint g = widget_->mapToGlobal(QPoint(int(p.x), int(p.y)));
  return BPoint(g.x(), g.y());
}
void BView::MakeFocus(bool focus) {
  if (focus)
    widget_->setFocus();
  else
    widget_->clearFocus();
}
bool BView::IsFocus() const { return widget_->hasFocus(); }
QWidget *BView::Widget() const { return widget_; }

void BView::SetViewColor(rgb_color color) { color_.store(PackColor(color)); }
rgb_color BView::ViewColor() const { return UnpackColor(color_.load()); }

void BView::Invalidate() {
  if (!BApplication::IsGuiThread()) {
    QWidget *w = widget_;
    kit_post_to_gui(w, [this]() { Invalidate(); });
    return;
  }
  auto *direct = dynamic_cast<BDirectWindow *>(window_);
  rgb_color c = ViewColor();
  // An overlay is painted by the window over the view, so the surface is not filled under it;
  // then, or for a transparent view, a repaint is enough.
  if (direct && c.alpha != 0 && !overlay_.load()) {
    QRect g = widget_->geometry();
    direct->FillSurfaceRect(
        direct->WindowToSurface(BRect(g.x(), g.y(), g.x() + g.width() - 1, g.y() + g.height() - 1)), c);
  } else if (window_) {
    window_->Widget()->update();
  }
}

void BView::DrawBitmap(const BBitmap *bitmap, BRect source, BRect destination) {
  auto *direct = dynamic_cast<BDirectWindow *>(window_);
  if (!direct || !bitmap) return;
  QRect g = widget_->geometry();
  // From view to window coordinates; WindowToSurface then allows for the mode's size in full
  // screen.
  destination.left += g.x();
  destination.right += g.x();
  destination.top += g.y();
  destination.bottom += g.y();
  direct->DrawBitmapIntoSurface(bitmap, source, direct->WindowToSurface(destination));
}

status_t BView::SetViewOverlay(const BBitmap *overlay, BRect, BRect, rgb_color *key, uint32_t,
                               uint32_t) {
  if (!overlay || overlay->InitCheck() != B_OK || !overlay->IsOverlay()) return B_BAD_VALUE;
  // Only the pointer is kept and it is read at each paint, so the bitmap must live until
  // ClearViewOverlay or a new overlay replaces it.
  overlay_.store(overlay);
  if (key) *key = rgb_color{255, 0, 255, 255};
  if (window_) window_->Widget()->update();
  return B_OK;
}

void BView::ClearViewOverlay() {
  overlay_.store(nullptr);
  if (window_) window_->Widget()->update();
}

void BView::DeliverMouse(int kind, BPoint where, uint32_t buttons) {
  // Set before the hook runs, so that CurrentButtons answers for this very event.
  buttons_ = buttons;
  if (kind == 0)
    MouseDown(where);
  else if (kind == 1)
    MouseUp(where);
  else
    MouseMoved(where, B_INSIDE_VIEW, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The screen: our own mode list
// ---------------------------------------------------------------------------------------------

namespace {

struct ScreenState {
  std::mutex mutex;
  display_mode *list = nullptr;  // never freed: callers may keep the pointer
  uint32_t count = 0;
  display_mode current{};
  // Plain pointers: the BDirectWindow constructor adds itself and the destructor takes itself out,
  // both under mutex.
  std::vector<BDirectWindow *> direct_windows;
};

ScreenState &Screen() {
  // Never deleted, so windows destroyed late in program exit can still lock the mutex.
  static ScreenState *state = new ScreenState;
  return *state;
}

// The clock is in kHz, as display_mode_rate reads it; the other numbers are the horizontal, then
// the vertical timing.
display_mode MakeMode(uint32_t clock, uint16_t w, uint16_t hs, uint16_t he, uint16_t ht, uint16_t h,
                      uint16_t vs, uint16_t ve, uint16_t vt, color_space space) {
  display_mode m{};
  m.timing = display_timing{clock, w, hs, he, ht, h, vs, ve, vt, 0};
  m.space = uint32_t(space);
  m.virtual_width = w;
  m.virtual_height = h;
  return m;
}

std::atomic<KitHost *> g_host{nullptr};

void SetList(ScreenState &s, const std::vector<display_mode> &modes) {
  // The old list is kept: a caller may still hold it.
  s.list = new display_mode[modes.size()];
  std::copy(modes.begin(), modes.end(), s.list);
  s.count = uint32_t(modes.size());
  // A new list also resets the current mode to its first entry, so modes must not be empty.
  // HostModes ensures that by falling back to OwnModes.
  s.current = s.list[0];
}

// The desktop as it is and the standard 640 x 480 modes.
std::vector<display_mode> OwnModes() {
  // Used when there is no GUI application or no screen to ask.
  uint16_t w = 1024, h = 768;
  if (QGuiApplication *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
    if (QScreen *screen = app->primaryScreen()) {
      w = uint16_t(std::clamp(screen->size().width(), 640, 8192));
      h = uint16_t(std::clamp(screen->size().height(), 480, 8192));
    }
  }
  // Adds blanking to make a plausible timing. For 1024 x 768 the totals are 1184 x 813, and at 60
  // Hz the clock is 57755 kHz. The product is taken in 64 bits because at 8192 x 8192 it would
  // overflow an int.
  const uint16_t wt = uint16_t(w + 160), vt = uint16_t(h + 45);
  return {
      MakeMode(uint32_t(uint64_t(wt) * vt * 60 / 1000), w, uint16_t(w + 16), uint16_t(w + 112), wt, h,
               uint16_t(h + 3), uint16_t(h + 9), vt, B_RGB32),
      standard_640x480_mode(),
      MakeMode(31500, 640, 664, 704, 832, 480, 489, 492, 520, B_RGB16),
      MakeMode(31500, 640, 656, 720, 840, 480, 481, 484, 500, B_RGB16),
      MakeMode(36000, 640, 696, 752, 832, 480, 481, 484, 509, B_RGB16),
  };
}

std::vector<display_mode> HostModes() {
  KitHost *host = g_host.load();
  // Runs with the screen mutex held, so a host must not call BScreen from Modes: the mutex is not
  // recursive and the call would deadlock.
  std::vector<display_mode> modes = host ? host->Modes() : std::vector<display_mode>();
  return modes.empty() ? OwnModes() : modes;
}

// The caller must hold the screen mutex. The list is made on first use, so a host set before then
// supplies it.
void EnsureModes() {
  ScreenState &s = Screen();
  if (!s.list) SetList(s, HostModes());
}

}  // namespace

double display_mode_rate(const display_mode &mode) {
  // For the 640 x 480 mode, 25175 kHz over 800 * 525 = 420000 pixels gives about 59.94 Hz. Zero
  // totals give 0, which WaitForRetrace replaces with 60.
  const double totals = double(mode.timing.h_total) * double(mode.timing.v_total);
  if (totals <= 0) return 0;
  return double(mode.timing.pixel_clock) * 1000.0 / totals;
}

display_mode standard_640x480_mode() {
  return MakeMode(25175, 640, 656, 752, 800, 480, 490, 492, 525, B_RGB16);
}

status_t BScreen::GetModeList(display_mode **list, uint32_t *count) {
  std::lock_guard<std::mutex> hold(Screen().mutex);
  EnsureModes();
  *list = Screen().list;
  *count = Screen().count;
  return B_OK;
}

status_t BScreen::GetMode(display_mode *mode) {
  std::lock_guard<std::mutex> hold(Screen().mutex);
  EnsureModes();
  *mode = Screen().current;
  return B_OK;
}

status_t BScreen::SetMode(display_mode *mode) {
  // Only the size is checked: a mode need not be in the list to be set.
  if (!mode || mode->virtual_width == 0 || mode->virtual_height == 0) return B_BAD_VALUE;
  std::vector<BDirectWindow *> windows;
  {
    std::lock_guard<std::mutex> hold(Screen().mutex);
    EnsureModes();
    Screen().current = *mode;
    // Copied so that the windows are told after the lock is released: ScreenModeChanged calls
    // GetMode, which takes the same mutex.
    windows = Screen().direct_windows;
  }
  for (BDirectWindow *w : windows) w->ScreenModeChanged();
  return B_OK;
}

status_t BScreen::WaitForRetrace() {
  display_mode m;
  GetMode(&m);
  double rate = display_mode_rate(m);
  if (rate < 1 || rate > 1000) rate = 60;
  const bigtime_t period = bigtime_t(1e6 / rate);
  const bigtime_t now = system_time();
  // The retrace is a grid of whole periods on the system clock. At 60 Hz the period is 16666; at
  // time 100000 the remainder is 4, so it sleeps 16662. Exactly on a boundary it sleeps a full
  // period. A killed thread unwinds from this call.
  snooze(period - now % period);
  return B_OK;
}

BRect BScreen::Frame() {
  display_mode m;
  GetMode(&m);
  return BRect(0, 0, m.virtual_width - 1, m.virtual_height - 1);
}

color_space BScreen::ColorSpace() {
  display_mode m;
  GetMode(&m);
  return color_space(m.space);
}

void kit_set_host(KitHost *host) {
  std::lock_guard<std::mutex> hold(Screen().mutex);
  // Stored first, because HostModes below reads it. If a list exists already, it is replaced and
  // the current mode goes back to the first entry.
  g_host.store(host);
  // Before the first use the list is made when it is asked for.
  if (Screen().list) SetList(Screen(), HostModes());
}

KitHost *kit_host() { return g_host.load(); }

// ---------------------------------------------------------------------------------------------
// The 8-bit palette
// ---------------------------------------------------------------------------------------------

const color_map *system_colors() {
  // Built once, on the first call, which compares 32768 colours with 256 entries; later calls
  // return the same pointer.
  static const color_map *map = [] {
    auto *m = new color_map;
    int n = 0;
    // A colour cube of 216 entries at index r * 36 + g * 6 + b, in steps of 51 from 0 to 255;
    // white is entry 215.
    for (int r = 0; r < 6; r++)
      for (int g = 0; g < 6; g++)
        for (int b = 0; b < 6; b++)
          m->color_list[n++] = rgb_color{uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51), 255};
    // The 40 entries left, 216 to 255, are greys from 8 to 8 + 39 * 6 = 242.
    for (int i = 0; n < 256; i++, n++) {
      uint8_t v = uint8_t(8 + i * 6);
      m->color_list[n] = rgb_color{v, v, v, 255};
    }
    // The index is 5 bits each of red, green and blue. The nearest entry by squared distance wins,
    // and on a tie the lower index, as the test is strict.
    for (int c = 0; c < 32768; c++) {
      int r = ((c >> 10) & 31) * 255 / 31, g = ((c >> 5) & 31) * 255 / 31, b = (c & 31) * 255 / 31;
      int best = 0, best_d = 1 << 30;
      for (int i = 0; i < 256; i++) {
        int dr = r - m->color_list[i].red, dg = g - m->color_list[i].green, db = b - m->color_list[i].blue;
        int d = dr * dr + dg * dg + db * db;
        if (d < best_d) {
          best_d = d;
          best = i;
        }
      }
      m->inversion_map[c] = uint8_t(best);
    }
    return m;
  }();
  return map;
}

// ---------------------------------------------------------------------------------------------
// BDirectWindow
// ---------------------------------------------------------------------------------------------

namespace {
// Any space other than the two RGB ones counts as one byte.
int BytesPerPixel(color_space s) { return s == B_RGB32 ? 4 : s == B_RGB16 ? 2 : 1; }

// One RGB565 pixel in the surface's colour space.
inline void PutPixel(uint8_t *dst, color_space space, uint16_t p) {
  // Shifts the bits up and leaves the low ones zero: 0xFFFF becomes 0xF8FCF8, with a top byte of 0
  // that PictureImage sets later. In the 8-bit case green drops its lowest bit to fit the 15-bit
  // palette index.
  if (space == B_RGB32) {
    uint32_t v = ((p & 0xF800u) << 8) | ((p & 0x07E0u) << 5) | ((p & 0x001Fu) << 3);
    std::memcpy(dst, &v, 4);
  } else if (space == B_RGB16) {
    std::memcpy(dst, &p, 2);
  } else {
    *dst = system_colors()->inversion_map[((p >> 11) << 10) | (((p >> 6) & 31) << 5) | (p & 31)];
  }
}
}  // namespace

BDirectWindow::BDirectWindow(BRect frame, const char *title, window_look look, uint32_t flags,
                             uint32_t workspace)
    : BWindow(frame, title, look, flags, workspace) {
  std::lock_guard<std::mutex> hold(Screen().mutex);
  // From here on SetMode tells this window about mode changes.
  Screen().direct_windows.push_back(this);
}

BDirectWindow::~BDirectWindow() {
  {
    std::lock_guard<std::mutex> hold(Screen().mutex);
    auto &v = Screen().direct_windows;
    // Taken out before the surface is stopped, so that a later SetMode does not find a window
    // being destroyed.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  StopDirect();
}

void BDirectWindow::StopDirect() {
  if (!connected_) return;
  // Cleared before the callback, so a nested call does not report the stop twice. The info is
  // zeroed and carries no buffer address.
  connected_ = false;
  direct_buffer_info info{};
  info.buffer_state = B_DIRECT_STOP;
  DirectConnected(&info);
}

void BDirectWindow::Reconnect(bool first) {
  if (!widget_ || !widget_->isVisible()) return;
  const bool was = connected_;
  // The client must let go of the old buffer before assign below clears or moves its memory.
  StopDirect();
  int32_t w = widget_->width(), h = widget_->height();
  if (fullscreen_.load()) {
    display_mode m;
    BScreen().GetMode(&m);
    w = m.virtual_width;
    h = m.virtual_height;
  }
  KitHost *host = kit_host();
  color_space space = host ? host->SurfaceSpace() : B_RGB32;
  if (fullscreen_.load()) {
    // A full screen has the mode's own pixel format.
    display_mode m;
    BScreen().GetMode(&m);
    if (m.space == B_RGB16 || m.space == B_RGB32 || m.space == B_CMAP8) space = color_space(m.space);
  }
  {
    // The lock must end with this block: Invalidate below reaches FillSurfaceRect, which takes it
    // again.
    std::lock_guard<std::mutex> hold(surface_mutex_);
    surf_space_ = space;
    surf_w_ = std::max(1, w);
    surf_h_ = std::max(1, h);
    // Rows are rounded up to 16 bytes: 641 pixels of 2 bytes are 1282, which becomes 1296. Code
    // that walks the surface must step by this value, not by the width.
    surf_bpr_ = (surf_w_ * BytesPerPixel(space) + 15) & ~15;
    surface_.assign(size_t(surf_bpr_) * size_t(surf_h_), 0);
  }
  // The views' colours go into the fresh surface before drawing may resume.
  for (BView *v : children_) v->Invalidate();
  direct_buffer_info info{};
  info.buffer_state = (first || !was) ? B_DIRECT_START : B_DIRECT_MODIFY;
  info.bits = surface_.data();
  info.bytes_per_row = surf_bpr_;
  info.bits_per_pixel = uint32_t(BytesPerPixel(space) * 8);
  info.pixel_format = space;
  info.window_bounds = clipping_rect{0, 0, surf_w_ - 1, surf_h_ - 1};
  const std::vector<clipping_rect> visible =
      host ? host->VisibleRects(this, surf_w_, surf_h_) : std::vector<clipping_rect>();
  // No host, or an empty answer, means that the whole surface is visible.
  if (visible.empty()) {
    info.clip_list_count = 1;
    info.clip_list[0] = info.window_bounds;
  } else {
    // The clip list is an array of fixed size, so rectangles past the limit are dropped.
    info.clip_list_count = uint32_t(std::min<size_t>(visible.size(), kMaxDirectClipRects));
    for (uint32_t i = 0; i < info.clip_list_count; i++) info.clip_list[i] = visible[i];
  }
  connected_ = true;
  DirectConnected(&info);
  PresentFrame();
}

void kit_visible_region_changed(BDirectWindow *window) {
  // Goes through a full Reconnect: the client gets the new clip list together with a fresh,
  // cleared surface.
  if (window) window->Reconnect(false);
}

void BDirectWindow::ContentResized(int dw, int dh) {
  // The views are resized first, because Reconnect fills their new rectangles with their colours.
  BWindow::ContentResized(dw, dh);
  if (connected_ || widget_->isVisible()) Reconnect(!connected_);
}

void BDirectWindow::ContentHidden() { StopDirect(); }

void BDirectWindow::ScreenModeChanged() {
  // Only a full-screen surface takes its size from the mode; a window on the desktop is just told
  // of the change.
  if (fullscreen_.load()) Reconnect(false);
  display_mode m;
  BScreen().GetMode(&m);
  ScreenChanged(BRect(0, 0, m.virtual_width - 1, m.virtual_height - 1), color_space(m.space));
}

status_t BDirectWindow::SetFullScreen(bool enable) {
  if (enable == fullscreen_.load()) return B_OK;
  if (enable) {
    windowed_frame_ = Frame();
    // Set before the widget changes, so that resize events on the way already build a surface of
    // the mode's size. The frame is saved above while it is still the windowed one.
    fullscreen_.store(true);
    // A fixed-size window cannot fill the screen.
    widget_->setMinimumSize(0, 0);
    widget_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    widget_->showFullScreen();
    // Without a window manager nothing else would give it the screen's size.
    if (QScreen *screen = widget_->screen()) widget_->setGeometry(screen->geometry());
  } else {
    fullscreen_.store(false);
    widget_->showNormal();
    widget_->move(int(windowed_frame_.left), int(windowed_frame_.top));
    // Puts back the size limits that were lifted on entering full screen.
    SetFlags(Flags());
  }
  // Needed even if the widget kept its size and sent no resize event, as the surface size now
  // follows another rule.
  Reconnect(false);
  return B_OK;
}

void BDirectWindow::PresentFrame() {
  {
    std::lock_guard<std::mutex> hold(surface_mutex_);
    front_.width = surf_w_;
    front_.height = surf_h_;
    front_.bytes_per_row = surf_bpr_;
    front_.space = surf_space_;
    // A full copy, so that painting works from a finished picture while the client draws the next
    // one in surface_.
    front_.bytes = surface_;
    // Called with surface_mutex_ held: a host that calls FrontCopy or PresentFrame from here would
    // deadlock.
    if (KitHost *host = kit_host()) host->Presented(this, front_);
  }
  // Many frames may be presented before the GUI thread gets to paint; the flag lets them share one
  // posted update.
  if (!update_posted_.exchange(true) && widget_) {
    QWidget *w = widget_;
    kit_post_to_gui(w, [this, w]() {
      // Cleared before update, so that a frame presented from now on posts its own repaint.
      update_posted_.store(false);
      w->update();
    });
  }
}

KitPicture BDirectWindow::FrontCopy() const {
  std::lock_guard<std::mutex> hold(surface_mutex_);
  return front_;
}

void BDirectWindow::FillSurfaceRect(BRect rect, rgb_color color) {
  {
    std::lock_guard<std::mutex> hold(surface_mutex_);
    const int bpp = BytesPerPixel(surf_space_);
    // Red 255, green 128, blue 0 gives 31 << 11 | 32 << 5 | 0 = 0xFC00.
    uint16_t p16 = uint16_t(((color.red >> 3) << 11) | ((color.green >> 2) << 5) | (color.blue >> 3));
    uint8_t pixel[4] = {};
    // A 32-bit surface gets the full 8 bits of each channel instead of going through the 16-bit
    // value.
    if (surf_space_ == B_RGB32) {
      uint32_t v = uint32_t(color.blue) | uint32_t(color.green) << 8 | uint32_t(color.red) << 16;
      std::memcpy(pixel, &v, 4);
    } else {
      PutPixel(pixel, surf_space_, p16);
    }
    // Clipped to the surface with inclusive ends; a rectangle wholly outside leaves x0 above x1
    // and draws nothing.
    const int x0 = std::max(0, int(rect.left)), x1 = std::min(surf_w_ - 1, int(rect.right));
    const int y0 = std::max(0, int(rect.top)), y1 = std::min(surf_h_ - 1, int(rect.bottom));
    for (int y = y0; y <= y1; y++) {
      uint8_t *row = surface_.data() + ptrdiff_t(y) * surf_bpr_;
      for (int x = x0; x <= x1; x++) std::memcpy(row + ptrdiff_t(x) * bpp, pixel, size_t(bpp));
    }
  }
  // After the block, because PresentFrame takes the same lock.
  PresentFrame();
}

BRect BDirectWindow::WindowToSurface(BRect rect) const {
  // In a window, surface pixels and window pixels are the same, so the rectangle passes through
  // unchanged.
  if (!fullscreen_.load() || !widget_ || widget_->width() <= 0 || widget_->height() <= 0) return rect;
  int32_t sw, sh;
  {
    std::lock_guard<std::mutex> hold(surface_mutex_);
    sw = surf_w_;
    sh = surf_h_;
  }
  // With a 1280-wide widget and a 640-wide surface kx is 0.5: left 11 becomes floor(5.5) = 5 and
  // right 99 becomes ceil(50) - 1 = 49. Rounding outwards leaves no gap between neighbouring
  // views.
  const double kx = double(sw) / widget_->width(), ky = double(sh) / widget_->height();
  // Edges scale as pixel boundaries: right + 1 is the boundary after the last pixel.
  return BRect(float(std::floor(rect.left * kx)), float(std::floor(rect.top * ky)),
               float(std::ceil((rect.right + 1) * kx) - 1), float(std::ceil((rect.bottom + 1) * ky) - 1));
}

void BDirectWindow::DrawBitmapIntoSurface(const BBitmap *bitmap, BRect source, BRect destination) {
  if (!bitmap || bitmap->ColorSpace() != B_RGB16 || !bitmap->Bits()) return;
  {
    std::lock_guard<std::mutex> hold(surface_mutex_);
    const int bpp = BytesPerPixel(surf_space_);
    const int sw = int(source.Width()) + 1, sh = int(source.Height()) + 1;
    const int dw = int(destination.Width()) + 1, dh = int(destination.Height()) + 1;
    const BRect bb = bitmap->Bounds();
    // The source must lie inside the bitmap, or reads would leave its memory. The destination may
    // hang over the surface, as the loops skip pixels outside it.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || source.left < 0 || source.top < 0 ||
        source.right > bb.right || source.bottom > bb.bottom)
      return;
    const auto *src = static_cast<const uint8_t *>(bitmap->Bits());
    const int dx0 = int(destination.left), dy0 = int(destination.top);
    for (int y = 0; y < dh; y++) {
      const int ty = dy0 + y;
      if (ty < 0 || ty >= surf_h_) continue;
      // Maps each target row to its nearest source row. For 240 rows stretched to 480, y = 479
      // gives 479 * 240 / 480 = 239, the last row, so the result stays in range.
      const int sy = int(source.top) + int(int64_t(y) * sh / dh);
      const auto *srow = reinterpret_cast<const uint16_t *>(src + ptrdiff_t(sy) * bitmap->BytesPerRow());
      uint8_t *drow = surface_.data() + ptrdiff_t(ty) * surf_bpr_;
      for (int x = 0; x < dw; x++) {
        const int tx = dx0 + x;
        if (tx < 0 || tx >= surf_w_) continue;
        PutPixel(drow + ptrdiff_t(tx) * bpp, surf_space_, srow[int(source.left) + int(int64_t(x) * sw / dw)]);
      }
    }
  }
  PresentFrame();
}

static QImage PictureImage(const KitPicture &pic) {
  // Nothing has been presented yet; PaintContent then shows plain black.
  if (pic.bytes.empty()) return QImage();
  if (pic.space == B_RGB16)
    return QImage(pic.bytes.data(), pic.width, pic.height, pic.bytes_per_row, QImage::Format_RGB16).copy();
  if (pic.space == B_CMAP8) {
    // This image only borrows the bytes of pic, which may be a temporary, so a deep copy is
    // returned.
    QImage img(pic.bytes.data(), pic.width, pic.height, pic.bytes_per_row, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (const rgb_color &c : system_colors()->color_list) table.push_back(qRgb(c.red, c.green, c.blue));
    img.setColorTable(table);
    return img.copy();
  }
  QImage img(pic.width, pic.height, QImage::Format_RGB32);
  for (int y = 0; y < pic.height; y++) {
    const auto *s = reinterpret_cast<const uint32_t *>(pic.bytes.data() + ptrdiff_t(y) * pic.bytes_per_row);
    auto *d = reinterpret_cast<uint32_t *>(img.scanLine(y));
    for (int x = 0; x < pic.width; x++) d[x] = s[x] | 0xFF000000u;  // Qt wants the top byte set
  }
  return img;
}

// YCbCr 4:2:2 (Y0 Cb Y1 Cr) to RGB, full range.
static QImage OverlayImage(const BBitmap *bitmap) {
  // Each 4 bytes hold two pixels that share Cb and Cr, so the brightness of pixel x is at byte 2 *
  // x.
  const BRect b = bitmap->Bounds();
  const int w = int(b.Width()) + 1, h = int(b.Height()) + 1;
  QImage img(w, h, QImage::Format_RGB32);
  const auto *bits = static_cast<const uint8_t *>(bitmap->Bits());
  auto clamp = [](double v) { return v < 0 ? 0 : v > 255 ? 255 : int(v); };
  for (int y = 0; y < h; y++) {
    const uint8_t *s = bits + ptrdiff_t(y) * bitmap->BytesPerRow();
    auto *d = reinterpret_cast<QRgb *>(img.scanLine(y));
    for (int x = 0; x + 1 < w + 1 && x < w; x += 2) {
      const double cb = s[x * 2 + 1] - 128.0, cr = s[x * 2 + 3] - 128.0;
      // With an odd width the last pair draws only its first pixel.
      for (int k = 0; k < 2 && x + k < w; k++) {
        const double yy = s[(x + k) * 2];
        // Y 128, Cb 128, Cr 228 gives red 268.2, held to 255, green 56 and blue 128.
        d[x + k] = qRgb(clamp(yy + 1.402 * cr), clamp(yy - 0.344136 * cb - 0.714136 * cr),
                        clamp(yy + 1.772 * cb));
      }
    }
  }
  return img;
}

void BDirectWindow::PaintContent(QPainter *painter) {
  // Works on a copy, so the surface lock is not held while painting and drawing threads can go on.
  QImage img = PictureImage(FrontCopy());
  painter->fillRect(widget_->rect(), Qt::black);
  double sx = 1, sy = 1;
  int ox = 0, oy = 0;
  if (!img.isNull()) {
    if (fullscreen_.load()) {
      // The mode's picture, scaled to the screen with its shape kept.
      const double scale = std::min(double(widget_->width()) / img.width(),
                                    double(widget_->height()) / img.height());
      const int w = int(img.width() * scale), h = int(img.height() * scale);
      ox = (widget_->width() - w) / 2;
      oy = (widget_->height() - h) / 2;
      sx = sy = scale;
      painter->drawImage(QRect(ox, oy, w, h), img);
    } else {
      painter->drawImage(0, 0, img);
    }
  }
  // Overlays get the same scale and offset as the picture, so they stay in line with it.
  PaintOverlays(painter, sx, sy, ox, oy);
}

void BDirectWindow::PaintOverlays(QPainter *painter, double sx, double sy, int ox, int oy) {
  for (BView *v : children_) {
    const BBitmap *overlay = v->Overlay();
    if (!overlay) continue;
    QImage img;
    // The window lock keeps the bitmap still while it is converted. The wait is limited, so a
    // thread holding the lock cannot block painting for good; on a timeout the overlay is left out
    // of this paint.
    if (LockWithTimeout(20000) == B_OK) {
      img = OverlayImage(overlay);
      Unlock();
    }
    if (img.isNull()) continue;
    // First to surface pixels, then by the picture's scale and offset to the screen. The + 1 below
    // turns inclusive edges into a full width and height.
    const BRect f = WindowToSurface(v->Frame());
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(QRectF(ox + f.left * sx, oy + f.top * sy, (f.Width() + 1) * sx, (f.Height() + 1) * sy), img);
  }
}
