/*
 * Holds one process-wide runner behind a mutex. runHeavyWork copies the runner under the lock and
 * calls it outside, or runs the work inline when none is installed; an exception thrown inside the
 * runner is captured and rethrown on the calling thread.
 */
#include "convert/automation/HeavyWork.h"

#include <exception>
#include <mutex>

namespace cw {

namespace {
std::mutex g_mutex;
HeavyWorkRunner g_runner;
} // namespace

HeavyWorkRunner setHeavyWorkRunner(HeavyWorkRunner runner)
{
    std::lock_guard lock(g_mutex);
    std::swap(g_runner, runner);
    return runner;
}

void runHeavyWork(const std::function<void()>& work)
{
    HeavyWorkRunner runner;
    {
        std::lock_guard lock(g_mutex);
        runner = g_runner;
    }
    if (!runner) {
        work();
        return;
    }
    std::exception_ptr failure;
    runner([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace cw
