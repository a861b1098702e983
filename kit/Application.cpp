#include "kit/Application.h"

#include <unistd.h>

#include <SDL.h>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QWidget>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>

#include "kit/Storage.h"
#include "kit/Window.h"

BApplication *be_app = nullptr;

namespace {

const QEvent::Type kMessageEventType = QEvent::Type(QEvent::User + 0x4D52);

class MessageEvent : public QEvent {
 public:
  explicit MessageEvent(const BMessage &m) : QEvent(kMessageEventType), message(m) {}
  BMessage message;
};

// Held while a message or call is handed to the GUI thread, and taken there before it is read.
std::mutex &HandOver() {
  static std::mutex *m = new std::mutex;
  return *m;
}
void TakeOver() { std::lock_guard<std::mutex> hold(HandOver()); }

}  // namespace

void kit_post_to_gui(QObject *context, std::function<void()> f) {
  std::lock_guard<std::mutex> hold(HandOver());
  QMetaObject::invokeMethod(
      context,
      [f = std::move(f)]() {
        TakeOver();
        f();
      },
      Qt::QueuedConnection);
}

class LooperProxy : public QObject {
 public:
  explicit LooperProxy(BLooper *looper) : looper_(looper) {}
  bool event(QEvent *e) override {
    if (e->type() == kMessageEventType) {
      TakeOver();
      if (looper_) looper_->DispatchMessage(&static_cast<MessageEvent *>(e)->message);
      return true;
    }
    return QObject::event(e);
  }
  BLooper *looper_;
};

BLooper::BLooper() : proxy_(new LooperProxy(this)) {}

BLooper::~BLooper() {
  proxy_->looper_ = nullptr;
  // Messages still queued for it are dropped with it.
  proxy_->deleteLater();
}

status_t BLooper::PostMessage(uint32_t what) {
  BMessage m(what);
  return PostMessage(&m);
}

status_t BLooper::PostMessage(const BMessage *message) {
  if (!message || !proxy_->looper_) return B_ERROR;
  std::lock_guard<std::mutex> hold(HandOver());
  QCoreApplication::postEvent(proxy_, new MessageEvent(*message));
  return B_OK;
}

bool BLooper::Lock() {
  lock_.lock();
  owner_.store(std::this_thread::get_id());
  ++lock_count_;
  return true;
}

status_t BLooper::LockWithTimeout(bigtime_t timeout) {
  const bigtime_t deadline = system_time() + (timeout > 0 ? timeout : 0);
  while (!lock_.try_lock()) {
    if (system_time() >= deadline) return B_TIMED_OUT;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  owner_.store(std::this_thread::get_id());
  ++lock_count_;
  return B_OK;
}

void BLooper::Unlock() {
  if (--lock_count_ == 0) owner_.store(std::thread::id());
  lock_.unlock();
}
QObject *BLooper::Proxy() const { return proxy_; }

void BLooper::DispatchMessage(BMessage *message) {
  BMessage *previous = current_;
  current_ = message;
  MessageReceived(message);
  current_ = previous;
}

namespace {
int g_argc_storage = 1;
char g_arg0[] = "mirvak";
char *g_argv_storage[] = {g_arg0, nullptr};
}  // namespace

BApplication::BApplication(const char *signature, int argc, char **argv)
    : signature_(signature ? signature : ""), argc_(argc), argv_(argv) {
  // SDL would otherwise turn SIGINT and SIGTERM into events nobody reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!QApplication::instance()) {
    qapp_ = std::make_unique<QApplication>(g_argc_storage, g_argv_storage);
    owns_qapp_ = true;
  }
  be_app = this;
}

BApplication::~BApplication() {
  if (cursor_hidden_) QApplication::restoreOverrideCursor();
  if (be_app == this) be_app = nullptr;
  // Loopers post their own deletion; let it happen before the Qt application goes.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int BApplication::Run() {
  running_ = true;
  ReadyToRun();
  // Files named on the command line arrive as refs messages, one each, once the loop runs.
  for (int i = 1; i < argc_ && argv_; i++) {
    if (!argv_[i]) continue;
    BMessage refs(B_REFS_RECEIVED);
    char resolved[PATH_MAX];
    std::string path = realpath(argv_[i], resolved) ? resolved : argv_[i];
    entry_ref ref(path);
    refs.AddRef("refs", &ref);
    PostMessage(&refs);
  }
  int status = QApplication::exec();
  running_ = false;
  return status;
}

void BApplication::Quit() { QCoreApplication::exit(0); }

void BApplication::MessageReceived(BMessage *message) {
  switch (message->what) {
    case B_REFS_RECEIVED:
      RefsReceived(message);
      break;
    case B_QUIT_REQUESTED:
      if (QuitRequested()) {
        // Secondary windows first, the first (main) window last.
        std::vector<BWindow *> windows = windows_;
        for (size_t i = windows.size(); i-- > 0;) {
          if (std::find(windows_.begin(), windows_.end(), windows[i]) != windows_.end())
            delete windows[i];
        }
        Quit();
      }
      break;
    default:
      break;
  }
}

status_t BApplication::GetAppInfo(app_info *info) const {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return B_ERROR;
  buffer[n] = 0;
  info->path = buffer;
  return B_OK;
}

void BApplication::HideCursor() {
  if (cursor_hidden_) return;
  QApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
  cursor_hidden_ = true;
}

void BApplication::ShowCursor() {
  if (!cursor_hidden_) return;
  QApplication::restoreOverrideCursor();
  cursor_hidden_ = false;
}

void BApplication::AddWindow(BWindow *window) { windows_.push_back(window); }

void BApplication::RemoveWindow(BWindow *window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

bool BApplication::IsGuiThread() {
  QCoreApplication *app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

BWindow *BApplication::WindowAt(int32_t index) const {
  return index >= 0 && size_t(index) < windows_.size() ? windows_[size_t(index)] : nullptr;
}

void BApplication::ActivateFirstWindowIfNone() {
  // Once the platform has said where the keyboard went.
  QTimer::singleShot(0, qApp, [this]() {
    if (be_app != this) return;
    QWidget *active = QApplication::activeWindow();
    if (active && active->isVisible()) return;
    for (BWindow *w : windows_)
      if (!w->IsHidden()) {
        w->Activate();
        return;
      }
  });
}

bool BApplication::HasWindow(const BWindow *window) const {
  return std::find(windows_.begin(), windows_.end(), window) != windows_.end();
}
