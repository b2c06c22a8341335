// The heavy part of a conversion runs on a worker thread while the window's thread keeps turning
// its event loop.
#include "app/gui/EventLoopHeavyWork.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace cw;

TEST(HeavyWork, RunsOffThreadWhileEventsAreHandled)
{
    const HeavyWorkRunner previous = installEventLoopHeavyWorkRunner();
    const auto caller = std::this_thread::get_id();
    std::thread::id worker;
    std::atomic<int> ticks{0};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    runHeavyWork([&] {
        worker = std::this_thread::get_id();
        // Work until the window's thread has handled a few timer events meanwhile.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ticks < 3 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_NE(worker, caller);
    EXPECT_GE(ticks.load(), 3);

    // A failure of the work reaches the caller.
    EXPECT_THROW(runHeavyWork([] { throw std::runtime_error("unreadable"); }), std::runtime_error);
    setHeavyWorkRunner(previous);
}
