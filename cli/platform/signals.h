#pragma once

namespace veltrano::cli {

// Makes a write to a pipe or socket whose reader has gone away fail with an error (EPIPE here)
// instead of ending the process, so that the run can stop between two changes and say why.
// Call once, before anything is written.
void ignoreBrokenPipe();

} // namespace veltrano::cli
