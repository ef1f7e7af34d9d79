#include "Vidav/AppState/ReplyChannel.h"

#include <utility>

namespace vidav {

ReplyChannel::ReplyChannel(Delivery deliver) : state_(std::make_shared<State>()) {
    state_->deliver = std::move(deliver);
}

bool ReplyChannel::resume(std::string bytes) const {
    if (state_->answered.exchange(true, std::memory_order_acq_rel))
        return false;
    // Only the one resume that won the flag touches the delivery; letting it go frees what it holds (the
    // connection) even while copies of the request live on.
    Delivery deliver = std::exchange(state_->deliver, nullptr);
    if (deliver)
        deliver(std::move(bytes));
    return true;
}

bool ReplyChannel::isAnswered() const {
    return state_->answered.load(std::memory_order_acquire);
}

} // namespace vidav
