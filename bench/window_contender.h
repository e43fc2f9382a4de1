#pragma once

// The main window's run as a bench contender: Start pressed on the real window, which shows
// every entry on its Start button, against the engine's run with a display that does nothing.

#include "support/harness.h"

class TForm1;

namespace veltrano::bench {

// A contender named "window" that runs Start on form over the tree, subdirectories included,
// compared with "engine" (target 1.2). Raises when the run reports an error or no completion.
Contender windowContender(Direction direction, TForm1& form);

} // namespace veltrano::bench
