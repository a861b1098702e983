/*
 * Captures inputs for twelve pad buttons by polling the shared input table. A timer calls Pulse,
 * which calls Draw; Draw notes the first active entry, and Take later gives it to the focused
 * label through Insert. Choices collect in a working copy, and only Ok writes them to the caller's
 * key words. Both Ok and Cancel end in the window's Quit, which tells the owner that the dialog is
 * over.
 */
#include "frontend/mrv_config_window.h"

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <string>

#include "frontend/mrv_input.h"
#include "frontend/mrv_pad_layout.h"
#include "frontend/mrv_string_view.h"

namespace {

// The controller picture, installed beside the program.
QImage *LoadPicture() {
  // The current directory serves when the application's own path is unknown or has no slash.
  std::string dir = ".";
  app_info info;
  if (be_app && be_app->GetAppInfo(&info) == B_OK) {
    const size_t slash = info.path.rfind('/');
    if (slash != std::string::npos) dir = info.path.substr(0, slash);
  }
  auto *image = new QImage(QString::fromStdString(dir + "/mirvak.png"));
  if (!image->isNull()) return image;
  delete image;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The input view
// ---------------------------------------------------------------------------------------------

mrv_input_view::mrv_input_view(BRect frame, input_interface *table, int8_t *allow_flag)
    : KitDrawView(frame, "mrv_input_view", B_FOLLOW_ALL, B_WILL_DRAW | B_PULSE_NEEDED),
      input_table(table), allow(allow_flag) {
  picture = LoadPicture();
  // The index ties everything together: label i, working[i] and keys[i] belong to the same pad
  // button, in the order of kMrvPadPlaces.
  for (int i = 0; i < 12; i++) {
    const MrvPadPlace &p = kMrvPadPlaces[i];
    labels[i] = new mrv_string_view(BRect(p.left, p.top, p.right, p.bottom), p.text, p.text);
  }
  // Navigable: Tab reaches them, so the window can be left by the keyboard.
  const uint32 button_flags = B_WILL_DRAW | B_NAVIGABLE;
  ok_button = new BButton(BRect(270, 210, 340, 235), "Ok", "Ok", new BMessage(MRV_KEYS_OK),
                          B_FOLLOW_LEFT_TOP, button_flags);
  cancel_button = new BButton(BRect(350, 210, 410, 235), "Cancel", "Cancel",
                              new BMessage(MRV_KEYS_CANCEL), B_FOLLOW_LEFT_TOP, button_flags);
  clear_button = new BButton(BRect(430, 210, 500, 235), "Clear", "Clear",
                             new BMessage(MRV_KEYS_CLEAR), B_FOLLOW_LEFT_TOP, button_flags);
}

mrv_input_view::~mrv_input_view() {
  // The timer has no Qt parent, so it is deleted here, and first, so that no pulse can reach
  // labels that are already gone.
  delete pulse_timer;
  pulse_timer = nullptr;
  for (mrv_string_view *label : labels) delete label;
  delete ok_button;
  delete cancel_button;
  delete clear_button;
  delete picture;
}

void mrv_input_view::AttachedToWindow() {
  // The view covers the window from its origin: its children go straight into the window.
  for (mrv_string_view *label : labels) Window()->AddChild(label);
  for (BButton *b : {ok_button, cancel_button, clear_button}) {
    Window()->AddChild(b);
    // The buttons are the window's children, so their messages must be directed here to reach this
    // view's MessageReceived.
    b->SetTarget(this);
  }
  SetViewImage(picture);
  // Attaching again keeps the existing timer, so pulses are never doubled. Until this has run,
  // StartPulse does nothing.
  if (!pulse_timer) {
    pulse_timer = new QTimer();
    QObject::connect(pulse_timer, &QTimer::timeout, Widget(), [this]() { Pulse(); });
  }
}

BButton *mrv_input_view::Button(uint32_t code) const {
  for (BButton *b : {ok_button, cancel_button, clear_button})
    if (b->Message() && b->Message()->what == code) return b;
  return nullptr;
}

void mrv_input_view::StartPulse() {
  if (pulse_timer) pulse_timer->start(100);
}

void mrv_input_view::StopPulse() {
  if (pulse_timer) pulse_timer->stop();
}

void mrv_input_view::Pulse() {
  if (!Window() || !Window()->Lock()) return;
  Draw(Bounds());
  Window()->Unlock();
}

// Without the flag, or with it at zero, the scan stops after the keyboard entries and sticks are
// ignored. It is read afresh at each pulse, so a change takes effect at once.
int mrv_input_view::GetLen() const {
  return (allow && std::atomic_ref<int8_t>(*allow).load() != 0) ? MRV_INPUT_ENTRIES : MRV_KEY_ENTRIES;
}

void mrv_input_view::Draw(BRect) {
  if (!Window() || !Window()->IsActive()) return;
  if (pending_entry >= 0) return;  // an input is waiting to be taken
  const int n = GetLen();
  // The lowest active index wins: with 5 and 130 both set, 5 is taken. Index 0 also means that
  // nothing was found, so entry 0 can never be assigned this way.
  int k = 0;
  for (int i = 0; i < n; i++) {
    if (input_table[i].value.load() != 0) {
      k = i;
      break;
    }
  }
  if (IsInput() && k != 0) {
    pending_entry = k;
    QTimer::singleShot(200, Widget(), [this]() { Take(); });
  }
}

void mrv_input_view::Take() {
  const int k = pending_entry;
  // Cleared before the range check, so that capture resumes at the next pulse whatever the
  // outcome.
  pending_entry = -1;
  if (k <= 0 || k >= MRV_INPUT_ENTRIES) return;
  Insert(input_table[k].name.c_str(), k);
  // Without this reset, an input still marked as held would also be taken for the next label,
  // which has just received the focus.
  input_table[k].value.store(0);
}

void mrv_input_view::Insert(const char *name, int entry) {
  for (int i = 0; i < 12; i++) {
    // With no label in focus the input is discarded and the working copy stays as it is.
    if (!labels[i]->IsFocus()) continue;
    labels[i]->SetText(name);
    working[i] = uint32_t(entry);
    if (i < 11)
      labels[i + 1]->MakeFocus(true);
    else
      labels[i]->MakeFocus(false);  // nothing more is taken until a label is clicked
    return;
  }
}

void mrv_input_view::ChangeLabel(int label, int entry) {
  if (label < 0 || label >= 12) return;
  // An assignment from the settings file may lie outside the table: it shows no name.
  if (entry < 0 || entry >= MRV_INPUT_ENTRIES) {
    labels[label]->SetText("");
    return;
  }
  labels[label]->SetText(input_table[entry].name.c_str());
}

// The pointer is kept for CopyControls, so the twelve words must outlive the dialog. An
// out-of-range value shows no name but survives in the working copy: -1 is held as 4294967295 and
// Ok stores -1 again.
void mrv_input_view::SetKeys(int32_t *k) {
  keys = k;
  for (int i = 0; i < 12; i++) {
    const int32_t v = std::atomic_ref<int32_t>(keys[i]).load();
    ChangeLabel(i, v);
    working[i] = uint32_t(v);
  }
}

void mrv_input_view::ClearControls() {
  for (int i = 0; i < 12; i++) {
    working[i] = 0;
    ChangeLabel(i, 0);
  }
}

void mrv_input_view::CopyControls() {
  if (!keys) return;
  // Each word is read by the emulation thread at every event pass.
  for (int i = 0; i < 12; i++) std::atomic_ref<int32_t>(keys[i]).store(int32_t(working[i]));
}

void mrv_input_view::MessageReceived(BMessage *message) {
  auto *window = dynamic_cast<mrv_config_window *>(Window());
  switch (message->what) {
    case MRV_KEYS_CLEAR:
      ClearControls();
      break;
    case MRV_KEYS_OK:
      // The keys are stored before Quit posts the reply, so the owner finds the new assignments
      // when it handles that message.
      CopyControls();
      if (window) window->Quit();
      break;
    case MRV_KEYS_CANCEL:
      if (window) window->Quit();
      break;
    default:
      KitDrawView::MessageReceived(message);
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------------------------

mrv_config_window::mrv_config_window(const char *title, int32_t *keys, BLooper *o, uint32_t r,
                                     input_interface *input_table, int8_t *allow)
    : BWindow(BRect(200, 200, 710, 440), title, B_FLOATING_WINDOW_LOOK,
              B_NOT_RESIZABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE),
      owner(o), reply(r) {
  view = new mrv_input_view(Bounds(), input_table, allow);
  AddChild(view);
  view->MakeFocus(true);
  view->SetKeys(keys);
  view->SetInput(true);
  Show();
  // Pulses start last, once the keys are loaded, input is on and the window is shown.
  view->StartPulse();
}

mrv_config_window::~mrv_config_window() { delete view; }

void mrv_config_window::Quit() {
  // The flag keeps a repeated call from posting a second reply. BWindow::Quit comes last because
  // the window must not be used after it.
  if (!replied && owner) owner->PostMessage(reply);
  replied = true;
  view->StopPulse();
  BWindow::Quit();
}
