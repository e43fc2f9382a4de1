#include "cli/platform/signals.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace veltrano::cli {

namespace {

// Touched by the handler, which may run on any thread: lock-free atomics only.
enum State : int { kIdle, kChanging, kEnding };
std::atomic<int> g_signal{0};
std::atomic<int> g_state{kIdle};
std::atomic<bool> g_endAfterChange{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

[[noreturn]] void endNow()
{
    std::_Exit(128 + g_signal.load());
}

} // namespace

void noteInterrupt(int number)
{
    int none = 0;
    if (g_signal.compare_exchange_strong(none, number))
        return;
    // The second one: now, unless a change is in hand; then its end sees the request.
    g_endAfterChange.store(true);
    int idle = kIdle;
    if (g_state.compare_exchange_strong(idle, kEnding))
        endNow();
}

int interruptSignal()
{
    return g_signal.load();
}

ChangeInHand::ChangeInHand()
{
    int idle = kIdle;
    // Ending already: the handler ends the process on another thread.
    while (!g_state.compare_exchange_strong(idle, kChanging)) {
        std::this_thread::yield();
        idle = kIdle;
    }
}

ChangeInHand::~ChangeInHand()
{
    g_state.store(kIdle);
    if (g_endAfterChange.load())
        endNow();
}

} // namespace veltrano::cli
