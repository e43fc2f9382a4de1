#pragma once

// The engine's own run as a bench contender: ProcessDirectory with recursion, a display that
// does nothing, and the options the corpus is made for.

#include "support/harness.h"

#include "engine/directory_run.h"

namespace veltrano::bench {

// Sets Settings for the corpus: names of artist and title, separator '-', no overwrite of an
// existing tag, no replacement of spaces or underscores.
void useBenchSettings();

// A RunDisplay that shows nothing, so a run costs only its own work.
class NullDisplay final : public RunDisplay {
public:
    void setStartEnabled(bool) override {}
    void setStartCaption(const std::string&) override {}
    void requestRepaint() override {}
};

Contender engineContender(Direction direction);

} // namespace veltrano::bench
