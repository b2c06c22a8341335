/*
 * Checks the thread helpers: a Worker rethrows its task's exception from join a single time, also
 * after being move-assigned; runOnThreads runs the task the given number of times on distinct
 * threads including the caller's and rethrows only after all have finished; workerCount keeps its
 * result between one and the cap.
 */
#include "core/base/Workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace cw {
namespace {

TEST(Workers, AFailureOnAWorkerReachesTheCallerOnce)
{
    Worker worker([] { throw std::runtime_error("inflate broke"); });
    EXPECT_THROW(worker.join(), std::runtime_error);
    // The failure was handed over by the first join, so a second join has nothing left to rethrow.
    EXPECT_NO_THROW(worker.join());

    // A worker moved while it runs still hands its failure over.
    Worker moved = Worker([] { throw std::logic_error("late"); });
    Worker target;
    target = std::move(moved);
    EXPECT_THROW(target.join(), std::logic_error);
}

TEST(Workers, RunOnThreadsUsesTheCallerAndRethrowsTheFirstFailure)
{
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::set<std::thread::id> seen;
    runOnThreads(3, [&] {
        ++calls;
        std::lock_guard lock(mutex);
        seen.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(calls, 3);
    // Three distinct ids for three calls, one of them the caller's, means the caller ran one share
    // itself.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen.count(std::this_thread::get_id()));

    std::atomic<int> finished{0};
    EXPECT_THROW(runOnThreads(4,
                              [&] {
                                  // Only the third call throws; finished reaching 4 shows the
                                  // other calls were not cut short by it.
                                  if (finished++ == 2)
                                      throw std::runtime_error("one file failed");
                              }),
                 std::runtime_error);
    EXPECT_EQ(finished, 4); // the others ran to their end before the failure came back
}

TEST(Workers, CountStaysBetweenOneAndTheCap)
{
    EXPECT_EQ(workerCount(8, 4), 4u);
    EXPECT_EQ(workerCount(1, 4), 1u);
    EXPECT_GE(workerCount(0, 64), 1u);
    // A cap of 0 still gives one worker.
    EXPECT_EQ(workerCount(3, 0), 1u);
}

} // namespace
} // namespace cw
