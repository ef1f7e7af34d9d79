// The title an agent gave its own session, read through the shared memo so that an unchanged file is not read
// again: Codex keeps every thread's name in one index, which is parsed once per change, not once per card.
// Reads that cannot be served at once go to one serial queue; each request for a card supersedes the ones
// before it, so a slow read never lands over a newer one.
#include "Vidav/AppState/AppState.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/SmallFile.h"
#include "ZovirOrez/Support/Text.h"

namespace vidav {
namespace {

/// The prefix of the keys of cards built from the Codex desktop app's threads.
constexpr std::string_view codexAppKeyPrefix = "codexapp:";
/// Codex's session index is read whole; one larger than this is taken as unreadable.
constexpr std::size_t codexIndexReadLimit = std::size_t{64} << 20;
/// The generation map is pruned of cards that are gone once it holds more keys than this.
constexpr std::size_t providerTitleGenerationPruneAt = 128;

std::optional<std::string> wholeText(const std::string& path) {
    auto text = readSmallRegularFile(path, codexIndexReadLimit);
    if (!text || !isValidUTF8(*text))
        return std::nullopt;
    return text;
}

TitleRead codexTitle(const std::optional<std::string>& name) {
    if (!name)
        return TitleRead::of(std::nullopt);
    return TitleRead::of(ResolvedSessionTitle{*name, SessionTitleSource::codexThreadName});
}

} // namespace

TitleRead AppState::readProviderTitle(const ProviderTitleRequest& request, const std::string& path,
                                      SessionTitleMemo& memo) {
    const auto stamp = TranscriptScanMemo::stamp(path);
    if (request.source != "codex") {
        if (!stamp)
            return SessionTitleStore::readClaudeTitle(path);
        if (auto hit = memo.claudeTitle(path, *stamp))
            return TitleRead::of(std::move(*hit));
        TitleRead read = SessionTitleStore::readClaudeTitle(path);
        memo.remember(read, path, *stamp);
        return read;
    }
    if (stamp)
        if (const auto name = memo.codexName(*stamp, request.lookupSessionId))
            return codexTitle(*name);
    const auto text = wholeText(path);
    if (!text)
        return TitleRead::failed();
    auto names = SessionTitleStore::codexThreadNames(*text);
    const auto name = names.find(request.lookupSessionId);
    TitleRead read =
        codexTitle(name == names.end() ? std::nullopt : std::optional<std::string>(name->second));
    if (stamp)
        memo.setCodexTable({*stamp, std::move(names)});
    return read;
}

void AppState::refreshProviderTitle(const std::string& key,
                                    const std::optional<std::string>& providerSessionId, bool readNow) {
    const auto found = sessions_.find(key);
    if (found == sessions_.end() || found->second.isRemote())
        return;
    SessionSnapshot& card = found->second;
    std::optional<std::string> candidate = providerSessionId;
    if (card.claudeAgentListIdentity && card.claudeAgentListIdentity->sessionID)
        candidate = card.claudeAgentListIdentity->sessionID;
    const std::string lookupSessionId = candidate ? *candidate : card.providerSessionId.value_or(key);

    const bool codexAppCard = key.starts_with(codexAppKeyPrefix);
    const bool localAgent = card.source == "claude" || card.source == "codex";
    if (candidate) {
        const bool keepsAppThread =
            codexAppCard && card.providerSessionId == key.substr(codexAppKeyPrefix.size());
        if (card.providerSessionId != candidate && !keepsAppThread) {
            card.providerSessionId = candidate;
            notify(AppStateField::sessions);
        }
    } else if (localAgent && !codexAppCard && !card.providerSessionId) {
        card.providerSessionId = key;
        notify(AppStateField::sessions);
    }
    if (!localAgent)
        return;
    resolveProviderTitle(ProviderTitleRequest{key, lookupSessionId, card.source, card.cwd, card.startTime},
                         readNow);
}

void AppState::resolveProviderTitle(const ProviderTitleRequest& request, bool readNow) {
    std::optional<std::string> path;
    if (request.source == "codex")
        path = VidavHome::current().standardizedPath + "/.codex/session_index.jsonl";
    else if (request.source == "claude")
        path = SessionTitleStore::claudeTitlePath(request.lookupSessionId, request.cwd);

    if (providerTitleGeneration_.size() > providerTitleGenerationPruneAt)
        std::erase_if(providerTitleGeneration_,
                      [this](const auto& entry) { return !sessions_.contains(entry.first); });
    const std::uint64_t generation = ++providerTitleGeneration_[request.key];

    const auto stamp = path ? TranscriptScanMemo::stamp(*path) : std::nullopt;
    if (!stamp) {
        applyProviderTitle(TitleRead::failed(), request, std::nullopt);
        return;
    }
    SessionTitleMemo& memo = SessionTitleMemo::shared();
    if (request.source == "claude") {
        if (auto hit = memo.claudeTitle(*path, *stamp)) {
            applyProviderTitle(TitleRead::of(std::move(*hit)), request, std::nullopt);
            return;
        }
    } else if (const auto name = memo.codexName(*stamp, request.lookupSessionId)) {
        applyProviderTitle(codexTitle(*name), request, std::nullopt);
        return;
    }
    if (readNow) {
        applyProviderTitle(readProviderTitle(request, *path, memo), request, std::nullopt);
        return;
    }
    if (!providerTitleQueue_)
        providerTitleQueue_ = std::make_unique<SerialQueue>("provider-titles");
    // The state outlives the queue's thread (its destructor joins it), so `this` is only touched on the main
    // thread, behind the lifetime token.
    providerTitleQueue_->async([this, request, path = *path, &memo, alive = std::weak_ptr<bool>(alive_),
                                mainQueue = &mainQueue_, generation] {
        TitleRead read = readProviderTitle(request, path, memo);
        if (alive.expired())
            return;
        mainQueue->post([this, alive, read = std::move(read), request, generation] {
            const auto token = alive.lock();
            if (token && *token)
                applyProviderTitle(read, request, generation);
        });
    });
}

void AppState::applyProviderTitle(const TitleRead& read, const ProviderTitleRequest& request,
                                  std::optional<std::uint64_t> generation) {
    if (generation) {
        const auto latest = providerTitleGeneration_.find(request.key);
        if (latest == providerTitleGeneration_.end() || latest->second != *generation)
            return;
        const auto card = sessions_.find(request.key);
        if (card == sessions_.end()) {
            providerTitleGeneration_.erase(latest);
            return;
        }
        const SessionSnapshot& current = card->second;
        if (current.startTime != request.startTime || current.source != request.source ||
            (request.source == "claude" && current.cwd != request.cwd) ||
            current.providerSessionId.value_or(request.key) != request.lookupSessionId)
            return;
    }
    const auto found = sessions_.find(request.key);
    if (found == sessions_.end())
        return;
    SessionSnapshot& card = found->second;
    bool changed = false;
    if (!read.title) {
        // A read takes back only what an earlier read of the agent's files gave: the desktop app's own name
        // for a thread outlives a missing or unreadable index, and a title without a source (one another part
        // of the application set, such as a separated subagent's nickname) is not the files' to clear.
        if (!card.sessionTitleSource ||
            card.sessionTitleSource == SessionTitleSource::codexAppServerThreadName)
            return;
        card.sessionTitle.reset();
        card.sessionTitleSource.reset();
        changed = true;
    } else {
        if (card.sessionTitle != read.title->title) {
            card.sessionTitle = read.title->title;
            changed = true;
        }
        if (card.sessionTitleSource != read.title->source) {
            card.sessionTitleSource = read.title->source;
            changed = true;
        }
    }
    if (!changed)
        return;
    notify(AppStateField::sessions);
    if (generation)
        scheduleSave();
}

void AppState::waitForProviderTitleReads() {
    if (providerTitleQueue_)
        providerTitleQueue_->waitUntilIdle();
}

} // namespace vidav
