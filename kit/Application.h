// The application object and message passing in the BeOS shape, over Qt: a looper is an object
// on the GUI thread; PostMessage from any thread queues a copy that its MessageReceived gets on
// the GUI thread.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/Locker.h"
#include "kit/Message.h"
#include "kit/OS.h"

class QObject;
class QApplication;
class QSocketNotifier;
class LooperProxy;

class BHandler {
 public:
  virtual ~BHandler() = default;
  virtual void MessageReceived(BMessage *message) { (void)message; }
};

class BLooper : public BHandler {
 public:
  // Built on the GUI thread.
  BLooper();
  ~BLooper() override;
  BLooper(const BLooper &) = delete;
  BLooper &operator=(const BLooper &) = delete;

  // Thread-safe; the message is copied. B_ERROR once the looper is going away.
  status_t PostMessage(uint32_t what);
  status_t PostMessage(const BMessage *message);

  // The looper's own lock (recursive). Never held by the kit across message dispatch.
  bool Lock();
  status_t LockWithTimeout(bigtime_t timeout);
  void Unlock();
  bool IsLocked() const { return owner_.load() == std::this_thread::get_id(); }

  // The message being dispatched (on the GUI thread), else null.
  BMessage *CurrentMessage() const { return current_; }

  QObject *Proxy() const;
  // Called by the proxy for each queued message.
  void DispatchMessage(BMessage *message);

 private:
  // Recursive, timed by polling try_lock: the timed pthread call that a timed mutex uses is not
  // seen by GCC 12's thread sanitizer, which then reports every unlock.
  std::recursive_mutex lock_;
  std::atomic<std::thread::id> owner_{};
  int32_t lock_count_ = 0;  // owner only
  LooperProxy *proxy_;
  BMessage *current_ = nullptr;
};

// Posts to a looper; a messenger to a looper that is gone drops the message.
class BMessenger {
 public:
  BMessenger() = default;
  explicit BMessenger(BLooper *target) : target_(target) {}
  status_t SendMessage(uint32_t what) const { return target_ ? target_->PostMessage(what) : B_ERROR; }
  status_t SendMessage(const BMessage *m) const { return target_ ? target_->PostMessage(m) : B_ERROR; }
  bool IsValid() const { return target_ != nullptr; }
  BLooper *Target() const { return target_; }

 private:
  BLooper *target_ = nullptr;
};

struct app_info {
  std::string path;  // the executable
};

class BWindow;

class BApplication : public BLooper {
 public:
  // argc/argv are those of main: file arguments become one B_REFS_RECEIVED each once Run starts,
  // read against the working directory of this moment. With no display to open, the program
  // ends here with status 1 and one line on standard error saying so. SIGINT, SIGTERM and SIGHUP
  // from here on ask the application to quit, as B_QUIT_REQUESTED does.
  BApplication(const char *signature, int argc = 0, char **argv = nullptr);
  ~BApplication() override;

  // Runs the GUI loop until quit; the exit status.
  int Run();
  // Leaves Run (windows are closed first by a B_QUIT_REQUESTED).
  void Quit();
  virtual bool QuitRequested() { return true; }
  virtual void RefsReceived(BMessage *message) { (void)message; }
  virtual void ReadyToRun() {}
  void MessageReceived(BMessage *message) override;

  status_t GetAppInfo(app_info *info) const;
  const char *Signature() const { return signature_.c_str(); }

  void HideCursor();
  void ShowCursor();
  bool IsCursorHidden() const { return cursor_hidden_; }

  // Windows register themselves so a quit can close them in order.
  void AddWindow(BWindow *window);
  void RemoveWindow(BWindow *window);
  bool HasWindow(const BWindow *window) const;
  // The windows in the order they were made; null past the last.
  BWindow *WindowAt(int32_t index) const;
  // When no window of the application has the keyboard (the one that had it went away, and no
  // window manager hands it on), the first window takes it.
  void ActivateFirstWindowIfNone();

  static bool IsGuiThread();

 private:
  void InstallQuitSignals();
  void RemoveQuitSignals();
  std::string signature_;
  // The file arguments, absolute.
  std::vector<std::string> files_;
  std::unique_ptr<QApplication> qapp_;
  bool owns_qapp_ = false;
  bool cursor_hidden_ = false;
  bool running_ = false;
  std::vector<BWindow *> windows_;
  int signal_pipe_[2] = {-1, -1};
  QSocketNotifier *signal_notifier_ = nullptr;
  struct sigaction saved_actions_[3] = {};
};

extern BApplication *be_app;

// Runs f on the GUI thread later, in the order of posting (context: the object f works on; it
// is dropped with it). Qt hands a queued call between threads under a lock of its own that the
// thread sanitizer cannot see; the kit's own lock around each hand-over shows it that order.
void kit_post_to_gui(QObject *context, std::function<void()> f);
