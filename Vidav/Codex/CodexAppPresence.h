// Whether the Codex desktop app runs, and its launches and terminations. Linux has no Codex desktop app: the
// default reports none running and never calls back.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace vidav {

class CodexAppPresence {
public:
    virtual ~CodexAppPresence() = default;
    /// The bundle folders of the running Codex desktop apps, in the order the system lists them.
    virtual std::vector<std::filesystem::path> runningBundles() { return {}; }
    /// Starts reporting launches and terminations of the Codex desktop app, on the main thread, until
    /// `stopObserving`.
    virtual void observe(std::function<void()> launched, std::function<void()> terminated) {
        (void)launched;
        (void)terminated;
    }
    virtual void stopObserving() {}
};

} // namespace vidav
