#pragma once

// The engine's own run as a bench contender: ProcessDirectory with recursion, an observer that
// does nothing, and the options the corpus is made for.

#include "support/harness.h"

#include "engine/directory_run.h"

namespace veltrano::bench {

// Sets Settings for the corpus: names of artist and title, separator '-', no overwrite of an
// existing tag, no replacement of spaces or underscores.
void useBenchSettings();

Contender engineContender(Direction direction);

} // namespace veltrano::bench
