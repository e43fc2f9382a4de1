#include "cli/platform/signals.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace veltrano::cli {

namespace {

// Touched by the handler, which may run on any thread: lock-free atomics only.
std::atomic<int> g_signal{0};
std::atomic<int> g_inHand{0}; // changes in hand, on any of the run's threads
std::atomic<bool> g_endAfterChange{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

[[noreturn]] void endNow()
{
    std::_Exit(128 + g_signal.load());
}

// A change is no longer in hand; the last one out ends the process when that was asked for.
void changeDone()
{
    if (g_inHand.fetch_sub(1) == 1 && g_endAfterChange.load())
        endNow();
}

} // namespace

void noteInterrupt(int number)
{
    int none = 0;
    if (g_signal.compare_exchange_strong(none, number))
        return;
    // The second one: now, unless changes are in hand; then the end of the last one sees the
    // request.
    g_endAfterChange.store(true);
    if (g_inHand.load() == 0)
        endNow();
}

int interruptSignal()
{
    return g_signal.load();
}

ChangeInHand::ChangeInHand()
{
    g_inHand.fetch_add(1);
    // Ending already: no new change starts; the handler, or the last change in hand, ends the
    // process.
    while (g_endAfterChange.load()) {
        changeDone();
        std::this_thread::yield();
        g_inHand.fetch_add(1);
    }
}

ChangeInHand::~ChangeInHand()
{
    changeDone();
}

} // namespace veltrano::cli
