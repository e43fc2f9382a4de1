#pragma once

namespace veltrano::cli {

// What standard error is, for a status line kept there.
struct TerminalInfo {
    bool isTerminal = false;  // a terminal (a console on Windows)
    unsigned columns = 80;    // its width, 80 where it tells none
    bool erasesLines = false; // it takes "ESC [ K" (erase to the end of the line)
};

// Standard error as a terminal: on POSIX systems its window size, and whether TERM names a
// terminal that takes escapes (set, and not "dumb"); a Windows console is written without
// escapes. Never fails.
TerminalInfo standardErrorTerminal();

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
