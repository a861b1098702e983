// The application object: the executable's directory becomes the working directory, and the
// main window gets every cartridge file that arrives.
#pragma once

#include "kit/Application.h"

class mrv_main_window;

class mrv_app : public BApplication {
 public:
  mrv_app(int argc = 0, char **argv = nullptr);
  void RefsReceived(BMessage *message) override;
  mrv_main_window *main_window = nullptr;
};
