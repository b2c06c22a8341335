/*
 * Runs functions on threads and carries their exceptions back to whoever joins them. Each Worker's
 * thread stores a thrown exception in a shared slot, which join() rethrows once. runOnThreads
 * starts threads-1 Workers, runs body on the calling thread as well, joins every worker, and
 * rethrows the first failure; the caller's own failure comes first.
 */
#include "core/base/Workers.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace cw {

Worker::Worker(std::function<void()> work)
{
    // The failure slot lives in the Worker, which may move while the thread runs: the thread writes
    // into a slot of its own that join() reads after the thread has ended.
    auto failure = std::make_shared<std::exception_ptr>();
    m_thread = std::thread([work = std::move(work), failure] {
        try {
            work();
        } catch (...) {
            *failure = std::current_exception();
        }
    });
    // The thread holds its own shared_ptr copy, so the slot outlives whichever side finishes
    // first.
    m_failureSlot = failure;
}

Worker& Worker::operator=(Worker&& other) noexcept
{
    if (this != &other) {
        // The old thread is joined first, because assigning over a joinable std::thread calls
        // std::terminate.
        if (m_thread.joinable())
            m_thread.join();
        m_thread = std::move(other.m_thread);
        m_failureSlot = std::move(other.m_failureSlot);
    }
    return *this;
}

Worker::~Worker()
{
    if (m_thread.joinable())
        m_thread.join();
}

void Worker::join()
{
    if (m_thread.joinable())
        m_thread.join();
    if (m_failureSlot && *m_failureSlot) {
        const std::exception_ptr failure = *m_failureSlot;
        *m_failureSlot = nullptr;
        std::rethrow_exception(failure);
    }
}

unsigned workerCount(unsigned wanted, unsigned most)
{
    if (wanted == 0)
        wanted = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0, which the clamp lifts to 1, and a most of 0 counts as 1.
    // Example: wanted 0 on an 8-core machine with most 64 gives 8.
    return std::clamp(wanted, 1u, std::max(1u, most));
}

void runOnThreads(unsigned threads, const std::function<void()>& body)
{
    std::vector<Worker> others;
    for (unsigned i = 1; i < threads; ++i)
        others.emplace_back(body);
    std::exception_ptr first;
    try {
        body();
    } catch (...) {
        first = std::current_exception();
    }
    // Every worker is joined even after a failure, so no thread outlives the call.
    for (Worker& worker : others) {
        try {
            worker.join();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

} // namespace cw
