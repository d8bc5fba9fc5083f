#include <FL/Fl.H>

#include "../model/model.h"
#include "app.h"

// --help and --version are answered without a display; any other argument
// is ignored, and no mix file is read at start (a recovery journal left in
// the folder is offered).
int main(int argc, char** argv) {
  int answered = AnswerCommandLine(argc, argv);
  if (answered >= 0) return answered;
  ClearInternalArrays();
  SetWindowIdentity();
  BuildAllWindows(true);
  UpdateGUI();
  StartJournal();
  return Fl::run();
}
