// The title an agent gave its own session, read through the shared memo so that an unchanged file is not read
// again: Codex keeps every thread's name in one index, which is parsed once per change, not once per card.
// Reads that cannot be served at once go to one serial queue; each request for a card supersedes the ones
// before it, so a slow read never lands over a newer one.
#include "Vidav/SessionFacts/ProviderTitleChannel.h"

#include <algorithm>

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/SmallFile.h"
#include "ZovirOrez/Support/Text.h"

#include <utility>

namespace vidav {
namespace {

/// The prefix of the keys of cards built from the Codex desktop app's threads.
constexpr std::string_view providerTitleCodexAppKeyPrefix = "codexapp:";
/// Codex's session index is read whole; one larger than this is taken as unreadable.
constexpr std::size_t codexIndexReadLimit = std::size_t{64} << 20;
/// The generation map is pruned of cards that are gone once it holds more keys than this.
constexpr std::size_t providerTitleGenerationPruneAt = 128;

std::optional<std::string> codexIndexText(const std::string& path) {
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

ProviderTitleChannel::ProviderTitleChannel(CardStore& store, Links links)
    : store_(store), links_(std::move(links)) {}

TitleRead ProviderTitleChannel::read(const Request& request, const std::string& path,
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
    const auto text = codexIndexText(path);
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

void ProviderTitleChannel::refresh(const std::string& key,
                                   const std::optional<std::string>& providerSessionId, bool readNow) {
    const SessionSnapshot* card = store_.card(key);
    if (!card || card->isRemote())
        return;
    std::optional<std::string> candidate = providerSessionId;
    if (card->claudeAgentListIdentity && card->claudeAgentListIdentity->sessionID)
        candidate = card->claudeAgentListIdentity->sessionID;
    const std::string lookupSessionId = candidate ? *candidate : card->providerSessionId.value_or(key);

    const bool codexAppCard = key.starts_with(providerTitleCodexAppKeyPrefix);
    const bool localAgent = card->source == "claude" || card->source == "codex";
    std::optional<std::string> settled;
    if (candidate) {
        const bool keepsAppThread =
            codexAppCard && card->providerSessionId == key.substr(providerTitleCodexAppKeyPrefix.size());
        if (card->providerSessionId != candidate && !keepsAppThread)
            settled = candidate;
    } else if (localAgent && !codexAppCard && !card->providerSessionId) {
        settled = key;
    }
    if (settled) {
        store_.update({key}, [&](const std::string&, SessionSnapshot& stored) {
            stored.providerSessionId = std::move(settled);
        });
        card = store_.card(key);
    }
    if (!localAgent || !card)
        return;
    resolve(Request{key, lookupSessionId, card->source, card->cwd, card->startTime}, readNow);
}

void ProviderTitleChannel::resolve(const Request& request, bool readNow) {
    std::optional<std::string> path;
    if (request.source == "codex")
        path = VidavHome::current().standardizedPath + "/.codex/session_index.jsonl";
    else if (request.source == "claude")
        path = SessionTitleStore::claudeTitlePath(request.lookupSessionId, request.cwd);

    // The walk runs once the map has doubled since the last one, so with many live cards it stays rare.
    if (generations_.size() > pruneGenerationsAt_) {
        std::erase_if(generations_, [this](const auto& entry) { return !store_.contains(entry.first); });
        pruneGenerationsAt_ = std::max(providerTitleGenerationPruneAt, 2 * generations_.size());
    }
    const std::uint64_t generation = ++generations_[request.key];

    const auto stamp = path ? TranscriptScanMemo::stamp(*path) : std::nullopt;
    if (!stamp) {
        apply(TitleRead::failed(), request, std::nullopt);
        return;
    }
    SessionTitleMemo& memo = SessionTitleMemo::shared();
    if (request.source == "claude") {
        if (auto hit = memo.claudeTitle(*path, *stamp)) {
            apply(TitleRead::of(std::move(*hit)), request, std::nullopt);
            return;
        }
    } else if (const auto name = memo.codexName(*stamp, request.lookupSessionId)) {
        apply(codexTitle(*name), request, std::nullopt);
        return;
    }
    if (readNow) {
        apply(read(request, *path, memo), request, std::nullopt);
        return;
    }
    if (!queue_)
        queue_ = std::make_unique<SerialQueue>("provider-titles");
    // The channel outlives the queue's work (its destructor finishes it), so `this` is only touched on the
    // main thread, behind the lifetime token.
    queue_->async([this, request, path = *path, &memo, alive = std::weak_ptr<bool>(links_.alive),
                   mainQueue = links_.mainQueue, generation] {
        TitleRead titleRead = read(request, path, memo);
        if (alive.expired())
            return;
        mainQueue->post([this, alive, titleRead = std::move(titleRead), request, generation] {
            const auto token = alive.lock();
            if (token && *token)
                apply(titleRead, request, generation);
        });
    });
}

void ProviderTitleChannel::apply(const TitleRead& read, const Request& request,
                                 std::optional<std::uint64_t> generation) {
    if (generation) {
        const auto latest = generations_.find(request.key);
        if (latest == generations_.end() || latest->second != *generation)
            return;
        const SessionSnapshot* current = store_.card(request.key);
        if (!current) {
            generations_.erase(latest);
            return;
        }
        if (current->startTime != request.startTime || current->source != request.source ||
            (request.source == "claude" && current->cwd != request.cwd) ||
            current->providerSessionId.value_or(request.key) != request.lookupSessionId)
            return;
    }
    const SessionSnapshot* card = store_.card(request.key);
    if (!card)
        return;
    std::optional<std::string> title;
    std::optional<SessionTitleSource> source;
    if (!read.title) {
        // A read takes back only what an earlier read of the agent's files gave: the desktop app's own name
        // for a thread outlives a missing or unreadable index, and a title without a source (one another part
        // of the application set, such as a separated subagent's nickname) is not the files' to clear.
        if (!card->sessionTitleSource ||
            card->sessionTitleSource == SessionTitleSource::codexAppServerThreadName)
            return;
    } else {
        title = read.title->title;
        source = read.title->source;
    }
    if (card->sessionTitle == title && card->sessionTitleSource == source)
        return;
    store_.update({request.key}, [&](const std::string&, SessionSnapshot& stored) {
        stored.sessionTitle = std::move(title);
        stored.sessionTitleSource = source;
    });
    if (generation)
        links_.chores->scheduleSave();
}

void ProviderTitleChannel::waitForReads() {
    if (queue_)
        queue_->waitUntilIdle();
}

} // namespace vidav
