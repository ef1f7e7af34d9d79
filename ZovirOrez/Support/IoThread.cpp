#include "ZovirOrez/Support/IoThread.h"

#include "ZovirOrez/Support/ThreadSignalStack.h"

#include <pthread.h>

namespace vidav {

IoThread::IoThread() : guard_(asio::make_work_guard(context_)) {
    thread_ = std::thread([this] {
        const ThreadSignalStack signalStack;
        context_.run();
    });
    pthread_setname_np(thread_.native_handle(), "vidav-io");
}

IoThread::~IoThread() {
    stop();
}

void IoThread::stop() {
    guard_.reset();
    context_.stop();
    if (thread_.joinable())
        thread_.join();
}

} // namespace vidav
