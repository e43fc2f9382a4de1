#pragma once

namespace veltrano::cli {

// True when standard error is a terminal (where a status line may be kept).
bool standardErrorIsTerminal();

// Makes standard output and standard error carry UTF-8 as written, to a file, a pipe or a
// console (on Windows: no newline translation, the console's output code page set to UTF-8 for
// the process's lifetime, so that Cyrillic names show). Call once, before anything is written.
// Never fails: a stream that cannot be set up stays as it was.
void prepareStandardStreams();

// The errno that a failed write to standard output, which set error, stands for: error itself,
// except on Windows, whose C runtime says EINVAL where the OS said that the pipe's reader has
// gone (EPIPE then). Call right after the failed write. Never fails.
int outputWriteError(int error);

} // namespace veltrano::cli
