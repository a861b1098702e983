#include "kit/Application.h"

#include <fcntl.h>
#include <unistd.h>

#include <SDL.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QSocketNotifier>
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
  if (!BApplication::IsGuiThread()) {
    // From another thread the copy rides in a queued call: the GUI thread's event filters then
    // look only at an event Qt made, and the copy is read after the hand-over.
    LooperProxy *proxy = proxy_;
    kit_post_to_gui(proxy, [proxy, copy = *message]() mutable {
      if (proxy->looper_) proxy->looper_->DispatchMessage(&copy);
    });
    return B_OK;
  }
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

// A path read against the working directory of now, made absolute.
std::string Absolute(const char *arg) {
  char resolved[PATH_MAX];
  if (realpath(arg, resolved)) return resolved;
  if (arg[0] == '/') return arg;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return arg;
  return std::string(cwd) + "/" + arg;
}

// --- No display ---
// Qt ends the process with an abort when no platform starts; while the Qt application is built
// its messages are held back, and a fatal one becomes one line and exit status 1.
const char *g_program = "mirvak";
std::vector<std::pair<QtMsgType, std::string>> *g_held_messages = nullptr;
std::mutex g_held_mutex;  // Qt's own threads may log meanwhile

void HoldMessage(QtMsgType type, const QMessageLogContext &, const QString &text) {
  if (type != QtFatalMsg) {
    std::lock_guard<std::mutex> hold(g_held_mutex);
    if (g_held_messages) g_held_messages->emplace_back(type, text.toStdString());
    return;
  }
  const char *display = std::getenv("DISPLAY");
  const char *wayland = std::getenv("WAYLAND_DISPLAY");
  const char *platform = std::getenv("QT_QPA_PLATFORM");
  std::string why;
  if (platform && *platform)
    why = std::string("the platform \"") + platform + "\" did not start";
  else if ((!display || !*display) && (!wayland || !*wayland))
    why = "DISPLAY is not set";
  else
    why = std::string("cannot connect to the display \"") + (display && *display ? display : wayland) + "\"";
  std::fprintf(stderr, "%s: no display to open a window on (%s).\n", g_program, why.c_str());
  std::fflush(stderr);
  _exit(1);
}

// --- SIGINT, SIGTERM, SIGHUP ---
// The handler only writes a byte into a pipe; the GUI thread reads it and asks for a quit.
const int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
volatile sig_atomic_t g_signal_pipe_write = -1;

void OnQuitSignal(int signal) {
  const int saved = errno;
  const int fd = g_signal_pipe_write;
  const unsigned char byte = static_cast<unsigned char>(signal);
  if (fd >= 0 && write(fd, &byte, 1) < 0) {
    // A full pipe already holds a quit request.
  }
  errno = saved;
}

}  // namespace

BApplication::BApplication(const char *signature, int argc, char **argv)
    : signature_(signature ? signature : "") {
  for (int i = 1; i < argc && argv; i++)
    if (argv[i] && *argv[i]) files_.push_back(Absolute(argv[i]));
  // SDL would otherwise turn SIGINT and SIGTERM into events nobody reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!QApplication::instance()) {
    if (argc > 0 && argv && argv[0] && *argv[0]) {
      const char *slash = std::strrchr(argv[0], '/');
      g_program = slash ? slash + 1 : argv[0];
    }
    std::vector<std::pair<QtMsgType, std::string>> held;
    {
      std::lock_guard<std::mutex> hold(g_held_mutex);
      g_held_messages = &held;
    }
    QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
    qapp_ = std::make_unique<QApplication>(g_argc_storage, g_argv_storage);
    qInstallMessageHandler(previous);
    {
      std::lock_guard<std::mutex> hold(g_held_mutex);
      g_held_messages = nullptr;
    }
    for (const auto &[type, text] : held) {
      QMessageLogContext context;
      if (previous)
        previous(type, context, QString::fromStdString(text));
      else
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    owns_qapp_ = true;
  }
  be_app = this;
  InstallQuitSignals();
}

BApplication::~BApplication() {
  RemoveQuitSignals();
  if (cursor_hidden_) QApplication::restoreOverrideCursor();
  if (be_app == this) be_app = nullptr;
  // Loopers post their own deletion; let it happen before the Qt application goes.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BApplication::InstallQuitSignals() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  signal_pipe_[0] = fds[0];
  signal_pipe_[1] = fds[1];
  signal_notifier_ = new QSocketNotifier(fds[0], QSocketNotifier::Read);
  QObject::connect(signal_notifier_, &QSocketNotifier::activated, signal_notifier_, [this]() {
    unsigned char bytes[64];
    while (read(signal_pipe_[0], bytes, sizeof bytes) > 0) {
    }
    PostMessage(B_QUIT_REQUESTED);
  });
  g_signal_pipe_write = fds[1];
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kQuitSignals); i++) sigaction(kQuitSignals[i], &action, &saved_actions_[i]);
}

void BApplication::RemoveQuitSignals() {
  if (signal_pipe_[0] < 0) return;
  for (size_t i = 0; i < std::size(kQuitSignals); i++) sigaction(kQuitSignals[i], &saved_actions_[i], nullptr);
  g_signal_pipe_write = -1;
  delete signal_notifier_;
  signal_notifier_ = nullptr;
  close(signal_pipe_[0]);
  close(signal_pipe_[1]);
  signal_pipe_[0] = signal_pipe_[1] = -1;
}

int BApplication::Run() {
  running_ = true;
  ReadyToRun();
  // Files named on the command line arrive as refs messages, one each, once the loop runs.
  for (const std::string &path : files_) {
    BMessage refs(B_REFS_RECEIVED);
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
