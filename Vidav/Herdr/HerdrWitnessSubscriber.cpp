#include "Vidav/Herdr/HerdrWitnessSubscriber.h"

#include "ZovirOrez/Herdr/LiveHerdrWitnessSubscriber.h"

namespace vidav {

HerdrWitnessSubscriberFactory liveHerdrWitnessSubscribers(asio::io_context& io) {
    return [&io](HerdrWitnessSubscriber::Options options) -> std::shared_ptr<HerdrWitnessSubscriber> {
        return std::make_shared<LiveHerdrWitnessSubscriber>(std::move(options), io);
    };
}

} // namespace vidav
