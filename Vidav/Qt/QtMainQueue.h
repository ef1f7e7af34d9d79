// The main queue on Qt's event loop: the application's GUI thread is the main thread.
#pragma once

#include "ZovirOrez/Support/MainQueue.h"

#include <QObject>

namespace vidav {

class QtMainQueue final : public MainQueue {
public:
    /// Work runs in `context`'s thread and is dropped once `context` is destroyed.
    explicit QtMainQueue(QObject* context);

    void post(Task task) override;
    CancelHandle postAfter(Duration delay, Task task) override;

private:
    QObject* context_;
};

} // namespace vidav
