#pragma once

namespace veltrano::cli {

// Makes a write to a pipe or socket whose reader has gone away fail with an error (EPIPE here)
// instead of ending the process, so that the run can stop between two changes and say why.
// Call once, before anything is written.
void ignoreBrokenPipe();

// From the call on, an interrupt (SIGINT, Ctrl+C) or a request to end (SIGTERM) no longer ends
// the process where it stands: the first one is only noted (interruptSignal), so that the run
// ends between two changes, reports them and sums up. A second one ends the process at once,
// with status 128 + the first one's number, but never while a change is in hand
// (ChangeInHand): then right after it. Call once, before the run starts.
void catchInterrupts();

// The number of the first interrupt caught (SIGINT 2, SIGTERM 15), or 0 for none.
int interruptSignal();

// What the handlers that catchInterrupts installs do with the signal of that number: notes the
// first, ends the process on the second (see above). Async-signal-safe; defined once for every
// OS (cli/interrupts.cpp).
void noteInterrupt(int number);

// A change of a file in hand for as long as this lives (one on each of the run's threads at
// most): the end a second interrupt asks for waits until every change in hand is done, and no
// change starts after it.
class ChangeInHand {
public:
    ChangeInHand();
    ~ChangeInHand();
    ChangeInHand(const ChangeInHand&) = delete;
    ChangeInHand& operator=(const ChangeInHand&) = delete;
};

} // namespace veltrano::cli
