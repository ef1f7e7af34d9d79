// The one record of the agents page's hook writes: whether one runs, for which agent, and which failed.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class SettingsBackend;

/// Observable: every change of a property calls the observers. Used on the main thread only, so `isBusy`
/// is the guard against two writes at once. The user that starts a write ends it itself: it records the
/// outcome in the failures and sets the record idle again.
class AgentHookMutation {
public:
    using Observer = std::function<void()>;

    static AgentHookMutation& shared();

    bool isBusy() const { return isBusy_; }
    const std::optional<std::string>& writingSource() const { return writingSource_; }
    const std::map<std::string, std::string>& failures() const { return failures_; }

    void setBusy(bool busy);
    void setWritingSource(std::optional<std::string> source);
    void setFailure(const std::string& source, std::string message);

    /// False, changing nothing, while busy; else marks the record busy for `source` and forgets its failure.
    bool begin(std::optional<std::string> source);
    std::optional<std::string> failure(std::string_view source) const;
    /// The failed sources whose hooks are on now (for "claude" its hook switch when stored).
    std::vector<std::string> failingRowsWithHooksOn(const SettingsBackend& defaults) const;
    void clearFailures(const std::vector<std::string>& sources);

    /// Returns an id for removeObserver.
    std::size_t addObserver(Observer observer);
    void removeObserver(std::size_t id);

private:
    void changed();

    bool isBusy_ = false;
    std::optional<std::string> writingSource_;
    std::map<std::string, std::string> failures_;
    std::map<std::size_t, Observer> observers_;
    std::size_t nextObserverId_ = 0;
};

} // namespace vidav
