// Reading and writing a big workbook takes seconds. The window program runs that work off the
// window's thread while the calling step waits in the event loop, so the window keeps repainting
// and answering; elsewhere it runs inline.
#pragma once

#include <functional>

namespace cw {

using HeavyWorkRunner = std::function<void(const std::function<void()>& work)>;

// Runs work through the installed runner; what work throws is rethrown here.
void runHeavyWork(const std::function<void()>& work);

// Installs a runner (an empty one restores running inline). Returns the previous one.
HeavyWorkRunner setHeavyWorkRunner(HeavyWorkRunner runner);

} // namespace cw
