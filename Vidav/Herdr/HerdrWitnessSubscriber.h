// The herdr witness the application state starts with session discovery.
#pragma once

#include "ZovirOrez/Herdr/HerdrWitnessSubscriber.h"

#include <functional>
#include <memory>

namespace asio {
class io_context;
}

namespace vidav {

/// Makes the subscriber the application state starts with session discovery.
using HerdrWitnessSubscriberFactory =
    std::function<std::shared_ptr<HerdrWitnessSubscriber>(HerdrWitnessSubscriber::Options)>;

/// The live witness, its connections and ticks on `io`.
HerdrWitnessSubscriberFactory liveHerdrWitnessSubscribers(asio::io_context& io);

} // namespace vidav
