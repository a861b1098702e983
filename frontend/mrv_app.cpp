/*
 * Starts the program by changing directory before it builds and shows the main window, then
 * forwards incoming file messages to that window.
 */
#include "frontend/mrv_app.h"

#include <unistd.h>

#include "frontend/mrv_main_window.h"
#include "kit/Storage.h"

mrv_app::mrv_app(int argc, char **argv) : BApplication("application/x-vnd.mrv", argc, argv) {
  app_info info;
  if (GetAppInfo(&info) == B_OK) {
    BPath path(info.path.c_str()), parent;
    if (path.GetParent(&parent) == B_OK && parent.Path() && chdir(parent.Path()) != 0) {
      // Staying in the current directory costs only where the logs go.
    }
  }
  main_window = new mrv_main_window(BRect(200, 200, 400, 400));
  main_window->Show();
}

// The window handles the message in its own loop; one that arrives before the window exists is
// dropped.
void mrv_app::RefsReceived(BMessage *message) {
  if (main_window) main_window->PostMessage(message);
}
