#include "Vidav/CodexTrust/CodexHookTrustModel.h"

#include "Vidav/CodexTrust/CodexHomeWatcher.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/Log.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <memory>
#include <ranges>
#include <string>
#include <utility>

namespace vidav {

namespace {

using PhaseKind = CodexHookTrustModel::Phase::Kind;
using StateKind = CodexHookTrustState::Kind;
using FailureKind = CodexHookTrustFailure::Kind;

bool waitsForTrust(StateKind kind) {
    return kind == StateKind::needsTrust || kind == StateKind::changed;
}

std::string replacingAll(std::string text, const std::string& what, const std::string& with) {
    if (what.empty())
        return text;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string failureCaseName(FailureKind kind) {
    switch (kind) {
    case FailureKind::refused:
        return "refused";
    case FailureKind::noClient:
        return "noClient";
    case FailureKind::listFailed:
        return "listFailed";
    case FailureKind::noneOfOurs:
        return "noneOfOurs";
    case FailureKind::writeFailed:
        return "writeFailed";
    case FailureKind::notConfirmed:
        return "notConfirmed";
    }
    return "unknown";
}

std::string failureNoteKeyOf(FailureKind kind) {
    switch (kind) {
    case FailureKind::noClient:
    case FailureKind::listFailed:
        return "codex_trust_failed_note";
    case FailureKind::noneOfOurs:
        return "codex_trust_not_listed_note";
    case FailureKind::writeFailed:
    case FailureKind::notConfirmed:
        return "codex_trust_unconfirmed_note";
    case FailureKind::refused:
        return "codex_trust_refused_note";
    }
    return "codex_trust_failed_note";
}

} // namespace

std::shared_ptr<CodexHookTrustModel>
CodexHookTrustModel::forThisDesktop(MainQueue& mainQueue, SerialQueue& readQueue, SettingsBackend& settings,
                                    std::shared_ptr<InotifyWatcher> files) {
    Environment environment;
    environment.mainQueue = &mainQueue;
    environment.readQueue = &readQueue;
    environment.settings = &settings;
    environment.readDetection = [](const std::string& home) {
        return CodexHookTrustDetector::detect(home, false);
    };
    environment.announce = [](const std::string& sentence) {
        Logger("CodexTrust").info(std::string("announce: ") + sentence);
    };
    environment.makeWatch = CodexHomeWatcher::factory(std::move(files), mainQueue);
    return std::make_shared<CodexHookTrustModel>(std::move(environment));
}

CodexHookTrustModel::CodexHookTrustModel() : CodexHookTrustModel(Environment{}) {}

CodexHookTrustModel::CodexHookTrustModel(Environment environment) : environment_(std::move(environment)) {
    if (!environment_.codexHome)
        environment_.codexHome = [] { return ConfigInstaller::codexHome(); };
    if (!environment_.log)
        environment_.log = [](const std::string& line) { Logger("CodexTrust").notice(line); };
    const std::string home = environment_.codexHome();
    detection_.codexHome = home;
    detection_.hooksJSONPath = home + "/hooks.json";
    if (environment_.settings)
        declined_ = environment_.settings->boolean(declinedKey).value_or(false);
}

CodexHookTrustModel::~CodexHookTrustModel() {
    if (watch_)
        watch_->cancel();
}

void CodexHookTrustModel::record(const char* call) {
    // The record is for looking at the latest calls; it never grows without bound.
    if (calls_.size() >= 256)
        calls_.erase(calls_.begin());
    calls_.emplace_back(call);
}

CodexHookTrustState CodexHookTrustModel::state() const {
    if (trafficProofBasis_)
        return CodexHookTrustState::of(StateKind::trusted);
    return detection_.state;
}

std::optional<CodexTrustPresentation> CodexHookTrustModel::presentation() const {
    using Kind = CodexTrustPresentation::Kind;
    if (phase_.kind == PhaseKind::asking)
        return CodexTrustPresentation::of(Kind::asking);
    if (!detection_.appInstalled)
        return std::nullopt;
    const StateKind current = state().kind;
    if (phase_.kind == PhaseKind::granted && current == StateKind::trusted)
        return CodexTrustPresentation::of(Kind::granted);
    if (!waitsForTrust(current))
        return std::nullopt;
    if (declined_)
        return CodexTrustPresentation::of(Kind::declined);
    return CodexTrustPresentation::prompt(phase_.kind == PhaseKind::failed);
}

std::optional<std::string> CodexHookTrustModel::failureNoteKey() const {
    if (phase_.kind != PhaseKind::failed)
        return std::nullopt;
    return failureNoteKeyOf(phase_.failure.kind);
}

std::optional<std::string> CodexHookTrustModel::stateLineKey() const {
    switch (state().kind) {
    case StateKind::needsTrust:
        return "codex_trust_state_waiting";
    case StateKind::changed:
        return "codex_trust_state_changed";
    case StateKind::unknown:
    case StateKind::notInstalled:
        return std::nullopt;
    case StateKind::featureOff:
        return "codex_trust_state_feature_off";
    case StateKind::turnedOffInCodex:
        return "codex_trust_state_turned_off";
    case StateKind::trusted:
        return phase_.kind == PhaseKind::granted ? "codex_trust_done" : "codex_trust_state_connected";
    }
    return std::nullopt;
}

bool CodexHookTrustModel::showsTerminalCaption() const {
    if (presentation() == CodexTrustPresentation::prompt(true))
        return true;
    const StateKind current = state().kind;
    if (current == StateKind::unknown)
        return true;
    if (waitsForTrust(current))
        return !detection_.appInstalled;
    return false;
}

void CodexHookTrustModel::arm() {
    if (!armed) {
        armed = true;
        armWatch();
        refresh();
    } else if (armWatch()) {
        refresh();
    }
}

bool CodexHookTrustModel::armWatch() {
    record("armWatch");
    return startWatchIfNeeded();
}

bool CodexHookTrustModel::startWatchIfNeeded() {
    if (watch_ && watch_->isWatching())
        return false;
    if (watch_) {
        watch_->cancel();
        watch_.reset();
    }
    if (!environment_.makeWatch)
        return false;
    MainQueue* mainQueue = environment_.mainQueue;
    std::weak_ptr<CodexHookTrustModel*> alive = alive_;
    // A watch that did not start stays in place; the next arm or connection tries again.
    watch_ = environment_.makeWatch(environment_.codexHome(), [mainQueue, alive] {
        if (!mainQueue)
            return;
        mainQueue->post([alive] {
            if (const auto model = alive.lock())
                (*model)->refresh();
        });
    });
    return watch_ && watch_->isWatching();
}

void CodexHookTrustModel::refresh(std::function<void()> applied) {
    record("refresh");
    startRead(std::move(applied));
}

void CodexHookTrustModel::startRead(std::function<void()> applied) {
    const std::uint64_t generation = ++readGeneration_;
    MainQueue* mainQueue = environment_.mainQueue;
    if (!mainQueue || !environment_.readQueue || !environment_.readDetection) {
        if (applied)
            applied();
        return;
    }
    const std::string home = environment_.codexHome();
    std::weak_ptr<CodexHookTrustModel*> alive = alive_;
    environment_.readQueue->async([read = environment_.readDetection, home, mainQueue, alive, generation,
                                   applied = std::move(applied)]() mutable {
        CodexHookTrustDetection result = read(home);
        mainQueue->post([alive, generation, result = std::move(result), applied = std::move(applied)] {
            if (const auto model = alive.lock()) {
                CodexHookTrustModel& self = **model;
                // A newer read, or a disarm, started since: this result is stale.
                if (self.readGeneration_ == generation) {
                    self.setDetection(result);
                    self.crossCheck(result);
                }
            }
            if (applied)
                applied();
        });
    });
}

void CodexHookTrustModel::disarm() {
    record("disarm");
    armed = false;
    if (watch_) {
        watch_->cancel();
        watch_.reset();
    }
    ++readGeneration_;
}

void CodexHookTrustModel::clientDidConnect(std::weak_ptr<CodexTrustRPC> client) {
    record("clientDidConnect");
    client_ = std::move(client);
    if (phase_ == Phase::failedWith(CodexHookTrustFailure::of(FailureKind::noClient))) {
        phase_ = Phase::of(PhaseKind::idle);
        observers_.notify();
    }
    if (armed && startWatchIfNeeded()) {
        startRead(nullptr);
        return;
    }
    crossCheck(detection_);
}

void CodexHookTrustModel::clearClient() {
    record("clearClient");
    client_.reset();
}

void CodexHookTrustModel::setDetection(const CodexHookTrustDetection& detection) {
    // A traffic proof holds only for the detection on which it was made.
    if (trafficProofBasis_ && *trafficProofBasis_ != detection)
        trafficProofBasis_.reset();
    if (detection_ != detection)
        detection_ = detection;
    settleAfterStateChange();
    observers_.notify();
}

void CodexHookTrustModel::crossCheck(const CodexHookTrustDetection& basis) {
    if (!client_.lock())
        return;
    const StateKind kind = basis.state.kind;
    if (kind == StateKind::unknown || kind == StateKind::notInstalled || kind == StateKind::featureOff)
        return;
    const std::uint64_t generation = readGeneration_;
    std::weak_ptr<CodexHookTrustModel*> alive = alive_;
    CodexHookTrustGrant::request(client_, "hooks/list", CodexHookTrustGrant::listParams(),
                                 [alive, generation, basis](CodexTrustRPC::Result reply) {
                                     const auto model = alive.lock();
                                     if (!model || !reply)
                                         return;
                                     CodexHookTrustModel& self = **model;
                                     if (self.readGeneration_ != generation || self.detection_ != basis)
                                         return;
                                     const CodexHookTrustDetection refined = CodexHookTrustDetector::refine(
                                         basis, CodexHookTrustDetector::listedHooks(*reply));
                                     if (refined != basis)
                                         self.setDetection(refined);
                                 });
}

void CodexHookTrustModel::settleAfterStateChange() {
    if (state().kind == StateKind::trusted) {
        if (declined_)
            clearDeclined();
        if (phase_.kind == PhaseKind::failed)
            phase_ = Phase::of(PhaseKind::idle);
    } else if (phase_.kind == PhaseKind::granted) {
        phase_ = Phase::of(PhaseKind::idle);
    }
}

void CodexHookTrustModel::noteHookTraffic(std::string_view eventName) {
    if (trafficProofBasis_)
        return;
    bool proof = false;
    const StateKind kind = detection_.state.kind;
    if (kind == StateKind::unknown) {
        proof = true;
    } else if (waitsForTrust(kind)) {
        std::optional<std::string> label;
        const auto& labels = CodexHookTrustDetector::eventLabels();
        if (const auto found = labels.find(eventName); found != labels.end())
            label = found->second;
        else
            label = CodexHookTrustDetector::eventLabelForListedEventName(eventName);
        if (!label)
            return;
        proof = std::ranges::any_of(detection_.positions, [&](const CodexHookPosition& position) {
            return position.eventLabel == *label &&
                   std::ranges::find(detection_.pendingKeys, position.key) != detection_.pendingKeys.end();
        });
    }
    if (!proof)
        return;
    trafficProofBasis_ = detection_;
    settleAfterStateChange();
    observers_.notify();
}

bool CodexHookTrustModel::allow() {
    if (phase_.kind == PhaseKind::asking || !waitsForTrust(state().kind))
        return false;
    phase_ = Phase::of(PhaseKind::asking);
    clearDeclined();
    observers_.notify();
    std::weak_ptr<CodexHookTrustModel*> alive = alive_;
    CodexHookTrustGrant::run(client_, detection_, [alive](CodexHookTrustGrantOutcome outcome) {
        if (const auto model = alive.lock())
            (*model)->finish(outcome);
    });
    return true;
}

void CodexHookTrustModel::notNow() {
    if (phase_.kind == PhaseKind::asking)
        return;
    declined_ = true;
    if (environment_.settings)
        environment_.settings->setValue(declinedKey, true);
    if (phase_.kind == PhaseKind::failed)
        phase_ = Phase::of(PhaseKind::idle);
    observers_.notify();
}

void CodexHookTrustModel::reopen() {
    if (phase_.kind == PhaseKind::asking)
        return;
    clearDeclined();
    observers_.notify();
}

void CodexHookTrustModel::clearDeclined() {
    declined_ = false;
    // Removed, never written false: an absent key is the default.
    if (environment_.settings && environment_.settings->storedValue(declinedKey))
        environment_.settings->removeValue(declinedKey);
}

std::string CodexHookTrustModel::shortKey(std::string_view key) {
    std::vector<std::string> pieces;
    for (const auto piece : key | std::views::split(':'))
        if (!piece.empty())
            pieces.emplace_back(piece.begin(), piece.end());
    std::string shortened;
    const std::size_t first = pieces.size() > 3 ? pieces.size() - 3 : 0;
    for (std::size_t index = first; index < pieces.size(); ++index) {
        if (index > first)
            shortened += ':';
        shortened += pieces[index];
    }
    return shortened;
}

std::string CodexHookTrustModel::outcomeLogLine(const CodexHookTrustGrantOutcome& outcome,
                                                const std::string& home) {
    using OutcomeKind = CodexHookTrustGrantOutcome::Kind;
    switch (outcome.kind) {
    case OutcomeKind::granted: {
        std::string line =
            std::string("codex hook trust granted for ") + std::to_string(outcome.keys.size()) + " hooks: ";
        for (std::size_t index = 0; index < outcome.keys.size(); ++index) {
            if (index > 0)
                line += ", ";
            line += shortKey(outcome.keys[index]);
        }
        return line;
    }
    case OutcomeKind::alreadyTrusted:
        return "codex hook trust: codex already trusts every Vidav hook; nothing written";
    case OutcomeKind::failed:
        break;
    }
    const CodexHookTrustFailure& failure = outcome.failure;
    std::string description = failureCaseName(failure.kind);
    std::string detail = "nothing written";
    if (failure.kind == FailureKind::refused) {
        description = std::string("codex refused ") + failure.method + " (code " +
                      std::to_string(failure.code) + ": " + replacingAll(failure.message, home, "~") + ")";
        if (failure.method == "config/batchWrite")
            detail = "codex refused the write";
    } else if (failure.kind == FailureKind::writeFailed || failure.kind == FailureKind::notConfirmed) {
        detail = "the write went to codex unconfirmed";
    }
    return std::string("codex hook trust not granted: ") + description + "; " + detail;
}

void CodexHookTrustModel::finish(const CodexHookTrustGrantOutcome& outcome) {
    environment_.log(outcomeLogLine(outcome, ConfigInstaller::homeDir()));
    if (outcome.kind != CodexHookTrustGrantOutcome::Kind::failed) {
        markTrustedByCodex();
        return;
    }
    phase_ = Phase::failedWith(outcome.failure);
    observers_.notify();
    announceKey(failureNoteKeyOf(outcome.failure.kind));
}

void CodexHookTrustModel::markTrustedByCodex() {
    CodexHookTrustDetection trusted = detection_;
    trusted.pendingKeys.clear();
    trusted.state = CodexHookTrustState::of(StateKind::trusted);
    trusted.verifiedByCodex = true;
    phase_ = Phase::of(PhaseKind::granted);
    setDetection(trusted);
    announceKey("codex_trust_done");
}

void CodexHookTrustModel::announceKey(const std::string& key) const {
    if (environment_.announce)
        environment_.announce(L10n::shared()[key]);
}

} // namespace vidav
