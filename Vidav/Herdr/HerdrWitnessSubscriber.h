// Starts and stops the herdr witness subscription. Stand-in: starts none until the herdr witness arrives.
#pragma once

#include "Vidav/Herdr/HerdrWitness.h"

#include <memory>

namespace vidav {

class HerdrWitnessSubscriber {
public:
    virtual ~HerdrWitnessSubscriber() = default;
    /// The running subscription; absent when none could start.
    virtual std::shared_ptr<HerdrWitness> start() { return nullptr; }
    virtual void stop() {}
};

} // namespace vidav
