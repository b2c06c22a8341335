// The one way the program starts threads. Everything that runs work beside the caller (the
// command-line tool's files at once, the window's conversion beside its event loop, the zip
// reader's inflate-ahead, the writer's parallel deflate) goes through here, so the thread count
// policy and the way a failure on a worker reaches the caller are written once.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

namespace cw {

// One function running on a thread of its own. An exception it throws is kept and rethrown by
// join(); a worker not joined is joined (and its failure dropped) when it is destroyed.
class Worker {
public:
    Worker() = default;
    explicit Worker(std::function<void()> work);
    Worker(Worker&&) noexcept = default;
    Worker& operator=(Worker&& other) noexcept;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker();

    bool running() const { return m_thread.joinable(); }
    // Waits for the function to return; rethrows what it threw.
    void join();

private:
    std::thread m_thread;
    std::shared_ptr<std::exception_ptr> m_failureSlot;
};

// How many threads to use for work that wants `wanted` of them (0: as many as the machine has
// cores), never fewer than 1 nor more than `most`.
unsigned workerCount(unsigned wanted = 0, unsigned most = 64);

// Runs body on `threads` threads at once, the caller's thread being one of them, and returns when
// every one has returned. The first exception any of them threw is rethrown.
void runOnThreads(unsigned threads, const std::function<void()>& body);

} // namespace cw
