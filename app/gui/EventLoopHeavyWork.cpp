#include "app/gui/EventLoopHeavyWork.h"

#include "core/base/Workers.h"

#include <QEventLoop>
#include <QMetaObject>

namespace cw {

void runInWorkerWhileWaiting(const std::function<void()>& work)
{
    QEventLoop loop;
    Worker worker([&] {
        // The loop quits however the work ends; join() hands its failure over.
        struct QuitLoop {
            QEventLoop& loop;
            ~QuitLoop() { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); }
        } quit{loop};
        work();
    });
    loop.exec();
    worker.join();
}

HeavyWorkRunner installEventLoopHeavyWorkRunner()
{
    return setHeavyWorkRunner(&runInWorkerWhileWaiting);
}

} // namespace cw
