// The program: the application object, run until it quits.
#include "frontend/mrv_app.h"

int main(int argc, char **argv) {
  mrv_app app(argc, argv);
  app.Run();
  return 0;
}
