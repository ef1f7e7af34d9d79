// The herdr witness subscription as the application state uses it. Stand-in: forgets and restates nothing
// until the herdr witness arrives.
#pragma once

#include <string>

namespace vidav {

class HerdrWitness {
public:
    virtual ~HerdrWitness() = default;
    virtual void forgetCapturedPane(const std::string& sessionId) { (void)sessionId; }
    /// Asks the subscription to state its panes again (the number of cards changed).
    virtual void requestRestatement() {}
    /// The herdr pane the card's hooks were captured in, to be watched.
    virtual void noteCapturedPane(const std::string& sessionId, const std::string& paneID) {
        (void)sessionId;
        (void)paneID;
    }
};

} // namespace vidav
