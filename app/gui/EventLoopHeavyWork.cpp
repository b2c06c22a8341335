#include "app/gui/EventLoopHeavyWork.h"

#include <QEventLoop>
#include <QMetaObject>

#include <exception>
#include <thread>

namespace cw {

void runInWorkerWhileWaiting(const std::function<void()>& work)
{
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

HeavyWorkRunner installEventLoopHeavyWorkRunner()
{
    return setHeavyWorkRunner(&runInWorkerWhileWaiting);
}

} // namespace cw
