#include "Vidav/Qt/Support/QtMainQueue.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <limits>
#include <type_traits>
#include <vector>

namespace vidav {

/// The timers of work that ran, stopped and unconnected, kept for the next work to wait on: a resting
/// mascot's clock posts its next tick every 0.12 s from the tick before, which would otherwise make, connect
/// and later delete a timer each time. Used only on the context's thread; the timers are the context's
/// children.
struct QtIdleTimers {
    static constexpr std::size_t kept = 8;
    std::vector<QPointer<QTimer>> timers;

    QTimer* take() {
        while (!timers.empty()) {
            QPointer<QTimer> timer = timers.back();
            timers.pop_back();
            if (timer)
                return timer.data();
        }
        return nullptr;
    }
};

namespace {

using MonotonicTime = std::chrono::time_point<std::chrono::steady_clock, Duration>;
static_assert(std::is_same_v<std::chrono::steady_clock::duration, Duration>,
              "deadlines are kept on the monotonic clock in the core's Duration");

/// The longest single wait a QTimer takes.
constexpr std::chrono::milliseconds longestTimerStep{std::numeric_limits<int>::max()};
/// Below this Qt's own single-shot timers are precise; above it a coarse timer saves wake-ups, and a timer
/// that fires a little early just waits out the rest.
constexpr std::chrono::milliseconds preciseBelow{2000};

/// One piece of delayed work and the timer it waits on. It lives in the context's thread from arming on,
/// and counts itself as waiting until it has run or been dropped.
class DelayedWork {
public:
    DelayedWork(MainQueue::Task task, std::shared_ptr<std::atomic<bool>> cancelled, MonotonicTime deadline,
                std::shared_ptr<std::atomic<std::size_t>> waiting, std::shared_ptr<QtIdleTimers> idle)
        : task_(std::move(task)), cancelled_(std::move(cancelled)), deadline_(deadline),
          waiting_(std::move(waiting)), idle_(std::move(idle)) {
        waiting_->fetch_add(1, std::memory_order_relaxed);
    }
    ~DelayedWork() { finish(); }
    DelayedWork(const DelayedWork&) = delete;
    DelayedWork& operator=(const DelayedWork&) = delete;

    /// Starts a timer owned by `context` (one a finished work left, or a new one), on the context's thread;
    /// the timer holds the work from here on.
    static void arm(QObject* context, const std::shared_ptr<DelayedWork>& work) {
        if (work->finished_)
            return;
        QTimer* timer = work->idle_->take();
        if (!timer) {
            timer = new QTimer(context);
            timer->setSingleShot(true);
        }
        QObject::connect(timer, &QTimer::timeout, timer, [timer, work] { work->fire(*timer); });
        work->timer_ = timer;
        work->waitOn(*timer);
    }

    /// Lets go of cancelled work from any thread: a timer waiting a day must not keep its task and itself
    /// alive until then. The drop itself runs on the context's thread, where the timer lives.
    static CancelHandle::Release releaser(QObject* context, const std::shared_ptr<DelayedWork>& work) {
        return [context, weak = std::weak_ptr<DelayedWork>(work)] {
            const auto drop = [weak] {
                if (const auto live = weak.lock())
                    live->drop();
            };
            if (weak.expired())
                return;
            if (QThread::currentThread() == context->thread())
                drop();
            else
                QMetaObject::invokeMethod(context, drop, Qt::QueuedConnection);
        };
    }

private:
    void drop() {
        if (finished_)
            return;
        finish();
        task_ = nullptr;
        // Not within this timer's own timeout: that runs only while the work is unfinished and finishes it
        // before running anything that could cancel it.
        if (QTimer* timer = timer_.data()) {
            timer_ = nullptr;
            delete timer;
        }
    }

    void fire(QTimer& timer) {
        if (finished_)
            return;
        if (cancelled_->load(std::memory_order_acquire)) {
            finish();
            timer.deleteLater();
            return;
        }
        if (std::chrono::steady_clock::now() < deadline_) {
            waitOn(timer);
            return;
        }
        finish();
        Task task = std::move(task_);
        // The timer is free for the next work, which the task may post at once (a clock's next tick): its
        // connection to this work goes now, and this work with it once its call returns.
        timer.disconnect(&timer, &QTimer::timeout, nullptr, nullptr);
        if (idle_->timers.size() < QtIdleTimers::kept)
            idle_->timers.emplace_back(&timer);
        else
            timer.deleteLater();
        task();
    }

    void waitOn(QTimer& timer) {
        const Duration remaining = std::max(deadline_ - std::chrono::steady_clock::now(), Duration::zero());
        const auto step = std::min(std::chrono::ceil<std::chrono::milliseconds>(remaining), longestTimerStep);
        timer.setTimerType(step < preciseBelow ? Qt::PreciseTimer : Qt::CoarseTimer);
        timer.start(static_cast<int>(step.count()));
    }

    void finish() {
        if (!finished_)
            waiting_->fetch_sub(1, std::memory_order_relaxed);
        finished_ = true;
    }

    using Task = MainQueue::Task;
    Task task_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    MonotonicTime deadline_;
    std::shared_ptr<std::atomic<std::size_t>> waiting_;
    std::shared_ptr<QtIdleTimers> idle_;
    QPointer<QTimer> timer_;
    bool finished_ = false;
};

} // namespace

QtMainQueue::QtMainQueue(QObject* context)
    : context_(context), waiting_(std::make_shared<std::atomic<std::size_t>>(0)),
      idle_(std::make_shared<QtIdleTimers>()) {}

void QtMainQueue::post(Task task) {
    QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection);
}

CancelHandle QtMainQueue::postAfter(Duration delay, Task task) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    if (delay <= Duration::zero()) {
        // Due at once: queued like post(), so it keeps its place among posted work.
        QMetaObject::invokeMethod(
            context_,
            [flag, task = std::move(task)] {
                if (!flag->load(std::memory_order_acquire))
                    task();
            },
            Qt::QueuedConnection);
        return CancelHandle{flag};
    }
    // The delay counts from now, whichever thread asks; a timer can only be started in its own thread.
    auto work = std::make_shared<DelayedWork>(
        std::move(task), flag, deadlineAfter(MonotonicTime{std::chrono::steady_clock::now()}, delay),
        waiting_, idle_);
    if (QThread::currentThread() == context_->thread())
        DelayedWork::arm(context_, work);
    else
        QMetaObject::invokeMethod(
            context_, [context = context_, work] { DelayedWork::arm(context, work); }, Qt::QueuedConnection);
    return CancelHandle{flag, DelayedWork::releaser(context_, work)};
}

std::size_t QtMainQueue::waitingCount() const {
    return waiting_->load(std::memory_order_relaxed);
}

} // namespace vidav
