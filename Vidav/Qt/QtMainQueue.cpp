#include "Vidav/Qt/QtMainQueue.h"

#include <QMetaObject>
#include <QTimer>

#include <chrono>

namespace vidav {

QtMainQueue::QtMainQueue(QObject* context) : context_(context) {}

void QtMainQueue::post(Task task) {
    QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection);
}

CancelHandle QtMainQueue::postAfter(Duration delay, Task task) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    const auto milliseconds = std::max<std::chrono::milliseconds>(
        std::chrono::ceil<std::chrono::milliseconds>(delay), std::chrono::milliseconds::zero());
    // QTimer::singleShot must be called on the context's thread; a queued hop makes this safe from any
    // thread.
    QMetaObject::invokeMethod(
        context_,
        [context = context_, milliseconds, flag, task = std::move(task)]() mutable {
            QTimer::singleShot(milliseconds, context, [flag, task = std::move(task)] {
                if (!flag->load(std::memory_order_acquire))
                    task();
            });
        },
        Qt::QueuedConnection);
    return CancelHandle{flag};
}

} // namespace vidav
