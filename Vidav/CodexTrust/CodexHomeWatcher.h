// Calls its handler when config.toml or hooks.json directly inside the Codex home folder changes: the two
// files the hook trust is read from. A watch on the folder made on the shared inotify instance, read on its
// I/O thread, filtered by name and coalesced on the main queue, so a burst of writes (Codex replaces
// config.toml by a rename) reads once.
#pragma once

#include "Vidav/CodexTrust/CodexHookTrustModel.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vidav {

class InotifyWatcher;

class CodexHomeWatcher final : public CodexHomeWatch {
public:
    /// Changes within this long after the first one are told once, at its end.
    static constexpr Duration coalescing = std::chrono::milliseconds(1000);

    /// Starts watching `codexHome` through `files` when it exists now; a folder missing now is never
    /// watched, even once it appears (the owner makes a new watcher then), and nothing is watched without
    /// `files`. `onChange` runs on the main thread.
    CodexHomeWatcher(const std::string& codexHome, std::shared_ptr<InotifyWatcher> files,
                     MainQueue& mainQueue, std::function<void()> onChange);
    ~CodexHomeWatcher() override;
    CodexHomeWatcher(const CodexHomeWatcher&) = delete;
    CodexHomeWatcher& operator=(const CodexHomeWatcher&) = delete;

    bool isWatching() const override;
    /// Stops the watch; no `onChange` runs after it returns. Call it on the main thread.
    void cancel() override;

    /// Makes watchers for the trust model.
    static CodexHookTrustModel::WatchFactory factory(std::shared_ptr<InotifyWatcher> files,
                                                     MainQueue& mainQueue);

    /// An entry name inside the home that the trust is read from.
    static bool isTrustRelevant(std::string_view name);

    /// The name of the latest event read, relevant or not (empty for the folder's own events); for tests
    /// that need to know every earlier event has been read.
    std::string lastEventName() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace vidav
