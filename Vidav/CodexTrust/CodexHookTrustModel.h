// The application's one record of whether Codex trusts our hook handlers, and of the user's dealings with the
// trust prompt: keeps the detection current (reads off the main thread, on arming, on demand and whenever
// Codex's trust files change), cross-checks it with the app-server's own hook list, takes real hook traffic
// from the local Codex as proof, runs Allow as the grant and remembers Not Now.
#pragma once

#include "Vidav/CodexTrust/CodexHookTrustDetector.h"
#include "Vidav/CodexTrust/CodexHookTrustGrant.h"
#include "Vidav/CodexTrust/CodexTrustRPC.h"
#include "ZovirOrez/Support/ObserverList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class InotifyWatcher;
class MainQueue;
class SerialQueue;
class SettingsBackend;

/// A running watch of the Codex home folder.
class CodexHomeWatch {
public:
    virtual ~CodexHomeWatch() = default;
    virtual bool isWatching() const = 0;
    /// Stops the watch; harmless when it never ran or was cancelled before.
    virtual void cancel() = 0;
};

/// What the trust prompt shows; absent (`std::nullopt`) shows nothing.
struct CodexTrustPresentation {
    enum class Kind { prompt, asking, declined, granted };
    Kind kind = Kind::prompt;
    /// Only for `prompt`: the last grant failed, so the note and the manual steps show too.
    bool failed = false;

    static CodexTrustPresentation prompt(bool failed) { return {Kind::prompt, failed}; }
    static CodexTrustPresentation of(Kind kind) { return {kind, false}; }
    bool operator==(const CodexTrustPresentation&) const = default;
};

/// Lives on the main thread: every member is called there.
class CodexHookTrustModel {
public:
    struct Phase {
        enum class Kind { failed, idle, asking, granted };
        Kind kind = Kind::idle;
        /// Only for `failed`.
        CodexHookTrustFailure failure;

        static Phase of(Kind kind) { return {kind, {}}; }
        static Phase failedWith(CodexHookTrustFailure failure) { return {Kind::failed, std::move(failure)}; }
        bool operator==(const Phase&) const = default;
    };

    using WatchFactory =
        std::function<std::unique_ptr<CodexHomeWatch>(const std::string& codexHome, std::function<void()>)>;

    /// Fixed at construction. Without `mainQueue` and `readQueue` no read runs; without `makeWatch` the
    /// Codex home is never watched.
    struct Environment {
        MainQueue* mainQueue = nullptr;
        /// Where `readDetection` runs.
        SerialQueue* readQueue = nullptr;
        /// Keeps "codex_hook_trust_declined"; without one Not Now lasts only as long as the model.
        SettingsBackend* settings = nullptr;
        /// The Codex home folder, asked anew at every use.
        std::function<std::string()> codexHome;
        /// One complete read of the trust files; runs on `readQueue`.
        std::function<CodexHookTrustDetection(const std::string& codexHome)> readDetection;
        /// Speaks a sentence to assistive technology.
        std::function<void(const std::string&)> announce;
        /// One line of the trust log.
        std::function<void(const std::string&)> log;
        /// The `onChange` it is given may run on any thread.
        WatchFactory makeWatch;
    };

    static constexpr const char* declinedKey = "codex_hook_trust_declined";

    /// The application's model on this desktop, over the shared inotify instance `files`: Linux has no Codex
    /// desktop app, so the trust prompt never shows (the Codex row shows its terminal caption instead), and
    /// Qt 6.4 has no accessibility announcement request, so an announcement is only logged. Every part
    /// outlives the model.
    static std::shared_ptr<CodexHookTrustModel> forThisDesktop(MainQueue& mainQueue, SerialQueue& readQueue,
                                                               SettingsBackend& settings,
                                                               std::shared_ptr<InotifyWatcher> files);

    /// A model that reads and watches nothing until it is given an environment.
    CodexHookTrustModel();
    explicit CodexHookTrustModel(Environment environment);
    ~CodexHookTrustModel();
    CodexHookTrustModel(const CodexHookTrustModel&) = delete;
    CodexHookTrustModel& operator=(const CodexHookTrustModel&) = delete;

    /// The Codex home watch should run.
    bool armed = false;

    const CodexHookTrustDetection& detection() const { return detection_; }
    const Phase& phase() const { return phase_; }
    bool declined() const { return declined_; }
    /// Reads `trusted` while hook traffic proves it; otherwise the detection's state.
    CodexHookTrustState state() const;
    std::optional<CodexTrustPresentation> presentation() const;
    /// The note after a failed grant.
    std::optional<std::string> failureNoteKey() const;
    /// The settings row's one-line trust state.
    std::optional<std::string> stateLineKey() const;
    /// The Codex row shows its own "codex_hooks_trust_caption".
    bool showsTerminalCaption() const;

    /// Starts the file watch and a read.
    void arm();
    /// Starts the Codex home watch unless one runs; true only when a new one runs.
    bool armWatch();
    /// Starts a read; `applied` (optional) runs on the main thread once the read's result was applied or
    /// dropped. Earlier reads still in flight are dropped when they return.
    void refresh(std::function<void()> applied = nullptr);
    /// Clears `armed`, drops the watch and invalidates reads and cross-checks in flight.
    void disarm();
    /// The app-server finished its handshake; the model may send through `client` while it lives.
    void clientDidConnect(std::weak_ptr<CodexTrustRPC> client);
    /// Forgets the app-server connection.
    void clearClient();
    std::shared_ptr<CodexTrustRPC> client() const { return client_.lock(); }
    /// A hook event that arrived from the local Codex, by its canonical name ("PreToolUse").
    void noteHookTraffic(std::string_view eventName);
    /// Runs a grant; false when none started (one runs already, or nothing waits for trust).
    bool allow();
    /// Records the decline.
    void notNow();
    /// Shows the prompt again after Not Now.
    void reopen();

    /// Told after every change of what the views show.
    ObserverList::ID observe(std::function<void()> onChange) { return observers_.add(std::move(onChange)); }
    void removeObserver(ObserverList::ID id) { observers_.remove(id); }

    /// The calls made from outside so far, by name, in order ("armWatch", "refresh", "disarm",
    /// "clientDidConnect", "clearClient"), the latest 256.
    const std::vector<std::string>& calls() const { return calls_; }

    /// "pre_tool_use:0:0" of a trust key: the label, group and handler, without the hooks.json path.
    static std::string shortKey(std::string_view key);
    /// The log line of a grant's outcome; `home` is shown as "~" in Codex's messages.
    static std::string outcomeLogLine(const CodexHookTrustGrantOutcome& outcome, const std::string& home);

private:
    void record(const char* call);
    bool startWatchIfNeeded();
    void startRead(std::function<void()> applied);
    void setDetection(const CodexHookTrustDetection& detection);
    void crossCheck(const CodexHookTrustDetection& basis);
    void settleAfterStateChange();
    void finish(const CodexHookTrustGrantOutcome& outcome);
    void markTrustedByCodex();
    void clearDeclined();
    void announceKey(const std::string& key) const;

    Environment environment_;
    CodexHookTrustDetection detection_;
    Phase phase_;
    bool declined_ = false;
    std::optional<CodexHookTrustDetection> trafficProofBasis_;
    std::weak_ptr<CodexTrustRPC> client_;
    std::unique_ptr<CodexHomeWatch> watch_;
    std::uint64_t readGeneration_ = 0;
    ObserverList observers_;
    std::vector<std::string> calls_;
    /// Work handed to other threads holds this weakly and does nothing once the model is gone.
    std::shared_ptr<CodexHookTrustModel*> alive_ = std::make_shared<CodexHookTrustModel*>(this);
};

} // namespace vidav
