// Runs the heavy reading and writing of a conversion on a worker thread while the calling step
// waits in a local event loop, so the window keeps repainting and answering.
#pragma once

#include "convert/automation/HeavyWork.h"

namespace cw {

// The runner: work runs on a new thread; the caller's thread turns its event loop until it ends.
void runInWorkerWhileWaiting(const std::function<void()>& work);

// Installs that runner for the conversion run; returns the one it replaces.
HeavyWorkRunner installEventLoopHeavyWorkRunner();

} // namespace cw
