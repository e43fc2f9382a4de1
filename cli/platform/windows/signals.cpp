#include "cli/platform/signals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace veltrano::cli {

namespace {

// The C runtime runs the handler on a thread of its own: lock-free atomics only.
enum State : int { kIdle, kChanging, kEnding };
std::atomic<int> g_signal{0};
std::atomic<int> g_state{kIdle};
std::atomic<bool> g_endAfterChange{false};

[[noreturn]] void endNow()
{
    std::_Exit(128 + g_signal.load());
}

void onInterrupt(int number)
{
    // The runtime resets the handler before calling it.
    std::signal(number, onInterrupt);
    int none = 0;
    if (g_signal.compare_exchange_strong(none, number))
        return;
    g_endAfterChange.store(true);
    int idle = kIdle;
    if (g_state.compare_exchange_strong(idle, kEnding))
        endNow();
}

} // namespace

// Windows raises no signal for a pipe whose reader has gone: the write itself fails
// (ERROR_NO_DATA), as ignoring SIGPIPE makes it fail on POSIX systems.
void ignoreBrokenPipe() {}

// Ctrl+C reaches the C runtime's SIGINT; SIGTERM is caught too, for a raise() of it.
void catchInterrupts()
{
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

int interruptSignal()
{
    return g_signal.load();
}

ChangeInHand::ChangeInHand()
{
    int idle = kIdle;
    while (!g_state.compare_exchange_strong(idle, kChanging))
        idle = kIdle; // ending: the handler's thread ends the process
}

ChangeInHand::~ChangeInHand()
{
    g_state.store(kIdle);
    if (g_endAfterChange.load())
        endNow();
}

} // namespace veltrano::cli
