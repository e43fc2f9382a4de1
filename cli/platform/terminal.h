#pragma once

namespace veltrano::cli {

// True when standard error is a terminal (where a status line may be kept).
bool standardErrorIsTerminal();

} // namespace veltrano::cli
