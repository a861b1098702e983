// The key-assignment window of one controller: a picture of the pad with a label at each of its
// twelve buttons. Click a label, press a key or move a stick: the label takes the input's name and
// the focus moves on. Ok stores the twelve assignments, Cancel drops them, Clear empties them.
#pragma once

#include <cstdint>

#include "kit/Controls.h"
#include "kit/Window.h"

class mrv_string_view;
class QImage;
class QTimer;
struct input_interface;

enum : uint32_t {
  MRV_KEYS_OK = fourcc("okcl"),
  MRV_KEYS_CANCEL = fourcc("cacl"),
  MRV_KEYS_CLEAR = fourcc("clea"),
};

class mrv_input_view : public KitDrawView {
 public:
  mrv_input_view(BRect frame, input_interface *input_table, int8_t *allow);
  ~mrv_input_view() override;
  void MessageReceived(BMessage *message) override;
  void AttachedToWindow() override;
  // The input capture, once per pulse.
  void Draw(BRect update) override;
  void Pulse();
  // Pulses every 100 ms while the window is open.
  void StartPulse();
  void StopPulse();

  virtual void SetInput(bool on) { input_on = on; }
  virtual bool IsInput() const { return input_on; }
  virtual void ChangeLabel(int label, int entry);
  virtual void SetKeys(int32_t *keys);
  virtual void Insert(const char *name, int entry);
  virtual void ClearControls();
  virtual void CopyControls();
  virtual int GetLen() const;

  // Tests.
  mrv_string_view *Label(int i) const { return labels[i]; }
  BButton *Button(uint32_t code) const;
  uint32_t Working(int i) const { return working[i]; }
  // True while an input waits its 200 ms before it is taken.
  bool Pending() const { return pending_entry >= 0; }

 private:
  void Take();

  input_interface *input_table;
  bool input_on = false;
  QImage *picture = nullptr;
  mrv_string_view *labels[12] = {};
  int32_t *keys = nullptr;
  BButton *clear_button = nullptr, *ok_button = nullptr, *cancel_button = nullptr;
  int8_t *allow;
  uint32_t working[12] = {};
  // The wait before an input is taken runs on a timer (pulses are skipped meanwhile), so the
  // window thread, shared with every other window here, never blocks.
  int pending_entry = -1;
  QTimer *pulse_timer = nullptr;
};

class mrv_config_window : public BWindow {
 public:
  mrv_config_window(const char *title, int32_t *keys, BLooper *owner, uint32_t reply,
                    input_interface *input_table, int8_t *allow);
  ~mrv_config_window() override;
  // Posts the reply to the owner, then quits.
  void Quit();
  // Only Ok and Cancel close the window.
  bool QuitRequested() override { return false; }
  mrv_input_view *View() const { return view; }

 private:
  mrv_input_view *view;
  BLooper *owner;
  uint32_t reply;
  bool replied = false;
};
