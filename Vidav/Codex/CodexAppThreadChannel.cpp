// How the desktop app's threads fill, move and close their cards, how the app-server's questions join the
// queue and go back, and how the threads Codex archived are withdrawn and held back.
#include "Vidav/Codex/CodexAppThreadChannel.h"

#include "Vidav/Codex/CodexAppServerExecutable.h"
#include "Vidav/Codex/CodexAppServerRouting.h"
#include "Vidav/Codex/CodexIntegration.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Transcripts/EventSounds.h"
#include "ZovirOrez/Codex/CodexCatalogue.h"
#include "ZovirOrez/Codex/CodexStateDatabase.h"
#include "ZovirOrez/Status/SideEffect.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Status/StatusInput.h"
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

namespace vidav {
namespace {

constexpr std::string_view codexAppQuestionPrefix = "codex-app-server:";

std::optional<std::string> codexAppStringMember(const AnyCodableLike::Object& object,
                                                const std::string& key) {
    const auto found = object.find(key);
    return found == object.end() ? std::nullopt : found->second.asString();
}

std::optional<std::string> codexAppNonEmptyMember(const AnyCodableLike::Object& object,
                                                  const std::string& key) {
    auto text = codexAppStringMember(object, key);
    if (text && text->empty())
        return std::nullopt;
    return text;
}

const AnyCodableLike::Object* codexAppObjectMember(const AnyCodableLike::Object& object,
                                                   const std::string& key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : found->second.asObject();
}

/// A usable thread name for a title: not a bare agent name or a generic banner.
std::optional<std::string> codexAppThreadTitle(const std::optional<std::string>& name) {
    if (!name)
        return std::nullopt;
    auto title = SessionSnapshot::usableTerminalTitle(*name);
    if (!title || SessionSnapshot::isJunkAgentName(*title))
        return std::nullopt;
    return title;
}

/// The integer of an id that is really one (a whole floating-point number is not).
std::optional<std::int64_t> codexAppExactInteger(const AnyCodableLike& value) {
    const auto number = value.asInt();
    if (!number || !(value == AnyCodableLike::integer(*number)))
        return std::nullopt;
    return number;
}

/// The folder with a "/" at its end.
std::string codexAppFolderPrefix(std::string folder) {
    if (!folder.ends_with('/'))
        folder += '/';
    return folder;
}

/// Stores `card` under `key`, in place of the card there.
void codexAppStoreCard(CardStore& store, const std::string& key, SessionSnapshot card) {
    store.upsert(key, card, [&](SessionSnapshot& stored) { stored = std::move(card); });
}

std::optional<TimePoint> codexAppFileModified(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return TimePoint(std::chrono::duration_cast<Duration>(std::chrono::seconds(status.st_mtim.tv_sec) +
                                                          std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}

} // namespace

CodexAppThreadChannel::CodexAppThreadChannel(CardStore& store, Links links)
    : store_(store), links_(std::move(links)) {}

void CodexAppThreadChannel::receive(const CodexJSONRPCMessage& message) {
    const auto routed = CodexAppServerRouting::route(message);
    if (!routed)
        return;
    using Handler = CodexAppServerRouting::Handler;
    const auto& params = routed->params;
    switch (routed->handler) {
    case Handler::threadStarted:
        return applyThreadStarted(params);
    case Handler::threadStatusChanged:
        return applyThreadStatusChanged(params);
    case Handler::threadClosed:
        return applyThreadClosed(params);
    case Handler::serverRequestResolved:
        return applyServerRequestResolved(params);
    case Handler::requestUserInput:
        return applyRequestUserInput(params, *routed->requestId);
    }
}

std::string CodexAppThreadChannel::cardKey(const std::string& threadId) const {
    if (auto found = links_.chores->findCard(threadId))
        return *found;
    return std::string(StatusDriverRouting::codexAppSessionPrefix) + threadId;
}

std::optional<std::pair<std::string, std::string>>
CodexAppThreadChannel::namedThread(const AnyCodableLike::Object& params) const {
    auto threadId = codexAppStringMember(params, "threadId");
    if (!threadId)
        return std::nullopt;
    std::string key = cardKey(*threadId);
    return std::pair{std::move(*threadId), std::move(key)};
}

// ---- Inventory ----

struct CodexAppThreadChannel::InventoryPoll {
    std::weak_ptr<InventoryRequesting> requester;
    std::uint64_t generation = 0;
    std::vector<std::string> missing;
    std::size_t next = 0;
};

std::set<std::string> CodexAppThreadChannel::inventoryThreadIds() const {
    const std::string home = homeOverride_.value_or(ConfigInstaller::codexHome());
    std::set<std::string> ids;
    for (const auto& [key, card] : store_.cards()) {
        if (card.source != "codex" && !key.starts_with(StatusDriverRouting::codexAppSessionPrefix))
            continue;
        if (card.isRemote())
            continue;
        if (card.transcriptPath && card.transcriptPath->starts_with('/') && home.starts_with('/')) {
            // Byte for byte: this file system tells letter case apart.
            if (!card.transcriptPath->starts_with(codexAppFolderPrefix(home))) {
                const auto resolvedHome = resolvingLinks(home);
                const auto resolvedPath = resolvingLinks(*card.transcriptPath);
                if (resolvedHome && resolvedPath &&
                    !resolvedPath->starts_with(codexAppFolderPrefix(*resolvedHome)))
                    continue;
            }
        }
        std::string id = key;
        if (id.starts_with(StatusDriverRouting::codexAppSessionPrefix))
            id.erase(0, StatusDriverRouting::codexAppSessionPrefix.size());
        ids.insert(std::move(id));
        if (card.providerSessionId && !card.providerSessionId->empty())
            ids.insert(*card.providerSessionId);
    }
    return ids;
}

std::optional<std::string> CodexAppThreadChannel::resolvingLinks(const std::string& path) {
    std::vector<std::string> components;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) {
            std::string component = path.substr(start, end - start);
            if (component == "." || component == "..")
                return std::nullopt;
            components.push_back(std::move(component));
        }
        start = end + 1;
    }
    for (std::size_t count = components.size() + 1; count-- > 0;) {
        std::string candidate = "/";
        for (std::size_t index = 0; index < count; ++index) {
            if (index > 0)
                candidate += '/';
            candidate += components[index];
        }
        char resolved[PATH_MAX];
        if (::realpath(candidate.c_str(), resolved) != nullptr) {
            std::string result = resolved;
            for (std::size_t index = count; index < components.size(); ++index) {
                if (!result.ends_with('/'))
                    result += '/';
                result += components[index];
            }
            return result;
        }
        if (errno != ENOENT)
            return std::nullopt;
        struct stat entry {};
        // The entry is there (a link that points nowhere): resolving past it would guess.
        if (::lstat(candidate.c_str(), &entry) == 0)
            return std::nullopt;
    }
    return std::nullopt;
}

CodexAppThreadChannel::RowFill CodexAppThreadChannel::threadRowFill(const std::string& threadId,
                                                                    const AnyCodableLike::Object& fields,
                                                                    const SessionSnapshot& card) {
    RowFill fill;
    if (auto title = codexAppThreadTitle(codexAppStringMember(fields, "name"));
        title && card.sessionTitle != title)
        fill.title = std::move(title);
    if (!card.cwd)
        fill.cwd = codexAppNonEmptyMember(fields, "cwd");
    if (!card.transcriptPath)
        fill.transcriptPath = codexAppNonEmptyMember(fields, "path");
    const auto originator = codexAppStringMember(fields, "originator");
    if (codexAppStringMember(fields, "source") == "vscode" &&
        (!originator || JSONLTailer::isCodexAppOriginator(originator)) && !card.codexTerminalHook &&
        !card.codexDaemonHosted.value_or(false)) {
        const std::string bundle(CodexAppServerExecutable::codexBundleIdentifier);
        if (!card.termBundleId)
            fill.termBundleId = bundle;
        else if (*card.termBundleId == bundle)
            fill.promotesBundleGuess = card.codexAppBundleIsProcessGuess;
    }
    if (!card.providerSessionId)
        fill.providerSessionId = threadId;
    return fill;
}

std::optional<std::pair<std::string, CodexAppThreadChannel::RowFill>>
CodexAppThreadChannel::rowFillOfCard(const AnyCodableLike& row) const {
    const auto* fields = row.asObject();
    if (!fields || fields->empty())
        return std::nullopt;
    const auto id = codexAppNonEmptyMember(*fields, "id");
    if (!id)
        return std::nullopt;
    auto key = links_.chores->findCard(*id);
    const SessionSnapshot* card = key ? store_.card(*key) : nullptr;
    if (card == nullptr)
        return std::nullopt;
    RowFill fill = threadRowFill(*id, *fields, *card);
    return std::pair{std::move(*key), std::move(fill)};
}

bool CodexAppThreadChannel::threadRowWouldEnrich(const AnyCodableLike& row) const {
    const auto found = rowFillOfCard(row);
    return found && !found->second.empty();
}

bool CodexAppThreadChannel::enrichCard(const AnyCodableLike& row) {
    const auto found = rowFillOfCard(row);
    if (!found || found->second.empty())
        return false;
    const std::string& key = found->first;
    const RowFill& fill = found->second;
    if (fill.title || fill.cwd || fill.transcriptPath)
        store_.update({key}, [&](const std::string&, SessionSnapshot& card) {
            if (fill.title) {
                card.sessionTitle = fill.title;
                card.sessionTitleSource = SessionTitleSource::codexAppServerThreadName;
            }
            if (fill.cwd)
                card.cwd = fill.cwd;
            if (fill.transcriptPath)
                card.transcriptPath = fill.transcriptPath;
        });
    if (fill.transcriptPath)
        links_.transcripts->attachIfNeeded(key);
    if (!store_.contains(key))
        return true;
    if (fill.termBundleId || fill.promotesBundleGuess || fill.providerSessionId)
        store_.update({key}, [&](const std::string&, SessionSnapshot& card) {
            if (fill.termBundleId)
                card.termBundleId = fill.termBundleId;
            if (fill.promotesBundleGuess)
                card.codexAppBundleIsProcessGuess = false;
            if (fill.providerSessionId)
                card.providerSessionId = fill.providerSessionId;
        });
    return true;
}

void CodexAppThreadChannel::applyThreadListReply(const AnyCodableLike& result) {
    const auto* data = result.member("data");
    const auto* rows = data ? data->asArray() : nullptr;
    if (!rows || rows->empty())
        return;
    bool changed = false;
    for (const AnyCodableLike& row : *rows)
        changed = enrichCard(row) || changed;
    if (changed)
        links_.chores->refreshDerivedState(links_.clock());
}

void CodexAppThreadChannel::runInventoryPoll() {
    if (pollActive_ || inventoryThreadIds().empty())
        return;
    if (requesterOverride_)
        startInventoryPoll(requesterOverride_);
    else if (const auto client = connection_->client())
        startInventoryPoll(client);
}

void CodexAppThreadChannel::dropInventoryPoll() {
    ++pollGeneration_;
    pollActive_ = false;
}

CodexTrustRPC::Completion
CodexAppThreadChannel::whilePollStands(const std::shared_ptr<InventoryPoll>& poll,
                                       std::function<void(CodexTrustRPC::Result)> landed) {
    const std::weak_ptr<bool> alive = links_.alive;
    return [this, alive, poll, landed = std::move(landed)](CodexTrustRPC::Result result) {
        if (!alive.lock() || poll->generation != pollGeneration_)
            return;
        landed(std::move(result));
    };
}

void CodexAppThreadChannel::listThreads(InventoryRequesting& requester, std::int64_t limit,
                                        CodexTrustRPC::Completion completion) {
    const AnyCodableLike params = AnyCodableLike::object({{"limit", AnyCodableLike::integer(limit)}});
    (void)requester.sendRequest("thread/list", params, inventoryRequestTimeoutSeconds, std::move(completion));
}

void CodexAppThreadChannel::startInventoryPoll(const std::shared_ptr<InventoryRequesting>& requester) {
    auto poll = std::make_shared<InventoryPoll>();
    poll->requester = requester;
    poll->generation = pollGeneration_;
    pollActive_ = true;
    listThreads(*requester, inventoryFirstListLimit,
                whilePollStands(poll, [this, poll](CodexTrustRPC::Result result) {
                    if (!result)
                        return endInventoryPoll(*poll);
                    applyThreadListReply(*result);
                    std::set<std::string> listed;
                    const auto* data = result->member("data");
                    if (const auto* rows = data ? data->asArray() : nullptr)
                        for (const AnyCodableLike& row : *rows)
                            if (const auto* id = row.member("id"); id && id->asString())
                                listed.insert(*id->asString());
                    for (const std::string& id : inventoryThreadIds())
                        if (!listed.contains(id))
                            poll->missing.push_back(id);
                    if (poll->missing.empty())
                        return endInventoryPoll(*poll);
                    if (poll->missing.size() > inventoryProbeLimit)
                        return sendInventoryLongerList(poll);
                    continueInventoryPoll(poll);
                }));
}

void CodexAppThreadChannel::continueInventoryPoll(const std::shared_ptr<InventoryPoll>& poll) {
    if (poll->next >= poll->missing.size())
        return endInventoryPoll(*poll);
    const auto requester = poll->requester.lock();
    if (!requester)
        return endInventoryPoll(*poll);
    const std::string threadId = poll->missing[poll->next++];
    const AnyCodableLike params = AnyCodableLike::object(
        {{"threadId", AnyCodableLike::string(threadId)}, {"includeTurns", AnyCodableLike::boolean(false)}});
    (void)requester->sendRequest(
        "thread/read", params, inventoryRequestTimeoutSeconds,
        whilePollStands(poll, [this, poll, threadId](CodexTrustRPC::Result result) {
            const AnyCodableLike::Object* thread = nullptr;
            if (result)
                if (const auto* object = result->asObject(); object && !object->empty())
                    thread = codexAppObjectMember(*object, "thread");
            // Only a probe that shows the card has nothing to gain lets the poll skip the longer list.
            if (!thread || thread->empty() || codexAppStringMember(*thread, "id") != threadId ||
                threadRowWouldEnrich(AnyCodableLike::object(*thread)))
                return sendInventoryLongerList(poll);
            continueInventoryPoll(poll);
        }));
}

void CodexAppThreadChannel::sendInventoryLongerList(const std::shared_ptr<InventoryPoll>& poll) {
    const auto requester = poll->requester.lock();
    if (!requester)
        return endInventoryPoll(*poll);
    listThreads(*requester, inventoryLongerListLimit,
                whilePollStands(poll, [this, poll](CodexTrustRPC::Result result) {
                    if (result)
                        applyThreadListReply(*result);
                    endInventoryPoll(*poll);
                }));
}

void CodexAppThreadChannel::endInventoryPoll(const InventoryPoll& poll) {
    if (poll.generation == pollGeneration_)
        pollActive_ = false;
}

// ---- Notifications ----

void CodexAppThreadChannel::applyThreadStatus(SessionSnapshot& card, const std::string& sessionId,
                                              const AnyCodableLike::Object* status,
                                              const StatusEngine& engine, TimePoint now) {
    if (!status || status->empty())
        return;
    const auto type = codexAppStringMember(*status, "type");
    if (!type)
        return;
    if (*type == "active") {
        std::vector<std::string> flags;
        const auto found = status->find("activeFlags");
        if (found != status->end())
            if (const auto* array = found->second.asArray())
                for (const AnyCodableLike& flag : *array)
                    if (auto text = flag.asString())
                        flags.push_back(std::move(*text));
        const bool approval = std::ranges::find(flags, "waitingOnApproval") != flags.end();
        const bool userInput = std::ranges::find(flags, "waitingOnUserInput") != flags.end();
        if (approval || userInput) {
            if (card.needsYouDismissLatch)
                return;
            const PromptKind kind = approval ? PromptKind::permission : PromptKind::question;
            if (!approval) {
                const std::string prefix = std::string(codexAppQuestionPrefix) + sessionId + ":";
                const bool realQuestionOpen =
                    std::ranges::any_of(card.openPrompts, [&](const OpenPrompt& prompt) {
                        return prompt.id.starts_with(prefix);
                    });
                if (realQuestionOpen) {
                    std::vector<std::string> others;
                    for (const OpenPrompt& prompt : card.openPrompts)
                        if (!prompt.id.starts_with(prefix))
                            others.push_back(prompt.id);
                    for (const std::string& id : others)
                        (void)engine.apply(StatusInput::promptResolved(id), card);
                    return;
                }
            }
            card.openPrompts.clear();
            (void)engine.apply(
                StatusInput::promptOpened(OpenPrompt{SessionSnapshot::legacyPromptId(kind, sessionId), kind,
                                                     PromptOrigin::socket, now}),
                card);
            return;
        }
        card.openPrompts.clear();
        engine.applyTurnStart(card, true);
        card.currentTool.reset();
        card.toolDescription.reset();
    } else if (*type == "idle") {
        engine.applyTurnEnd(card, false);
        card.currentTool.reset();
        card.toolDescription.reset();
    } else if (*type == "systemError") {
        const AgentActivity before = card.status;
        engine.applyTurnEnd(card, true);
        if (before == AgentActivity::working || before == AgentActivity::workingBackground)
            (void)engine.apply(
                StatusInput::failureDetected(FailureInfo{"system error", std::nullopt, now}, false), card);
    } else if (*type == "notLoaded") {
        engine.applyTurnEnd(card, true);
    }
}

void CodexAppThreadChannel::applyThreadStarted(const AnyCodableLike::Object& params) {
    if (params.empty())
        return;
    const auto* thread = codexAppObjectMember(params, "thread");
    if (!thread || thread->empty())
        return;
    const auto threadId = codexAppStringMember(*thread, "id");
    if (!threadId)
        return;
    const std::string sessionId = cardKey(*threadId);
    const TimePoint now = links_.clock();
    const SessionSnapshot* stored = store_.card(sessionId);
    SessionSnapshot card = stored != nullptr ? *stored : SessionSnapshot(now, links_.clock);
    card.source = "codex";
    if (!card.termBundleId && !card.codexTerminalHook && !card.codexDaemonHosted.value_or(false))
        card.termBundleId = std::string(CodexAppServerExecutable::codexBundleIdentifier);
    card.providerSessionId = *threadId;
    if (auto cwd = codexAppNonEmptyMember(*thread, "cwd"))
        card.cwd = std::move(cwd);
    if (auto preview = codexAppNonEmptyMember(*thread, "preview"))
        card.lastUserPrompt = std::move(preview);
    if (auto title = codexAppThreadTitle(codexAppStringMember(*thread, "name"))) {
        card.sessionTitle = std::move(title);
        card.sessionTitleSource = SessionTitleSource::codexAppServerThreadName;
    }
    if (auto path = codexAppNonEmptyMember(*thread, "path"))
        card.transcriptPath = std::move(path);
    if (const auto* status = codexAppObjectMember(*thread, "status"))
        applyThreadStatus(card, sessionId, status, *links_.engine, now);
    card.lastActivity = now;
    codexAppStoreCard(store_, sessionId, std::move(card));
    links_.transcripts->attachIfNeeded(sessionId);
    links_.chores->refreshDerivedState(now);
}

void CodexAppThreadChannel::applyThreadStatusChanged(const AnyCodableLike::Object& params) {
    const auto named = namedThread(params);
    if (!named)
        return;
    const std::string& sessionId = named->second;
    const SessionSnapshot* stored = store_.card(sessionId);
    if (stored == nullptr)
        return;
    const TimePoint now = links_.clock();
    SessionSnapshot card = *stored;
    const AgentActivity before = card.status;
    applyThreadStatus(card, sessionId, codexAppObjectMember(params, "status"), *links_.engine, now);
    card.lastActivity = now;
    codexAppStoreCard(store_, sessionId, card);
    links_.chores->refreshDerivedState(now);
    if (before != AgentActivity::needsInput && card.status == AgentActivity::needsInput &&
        !card.openPrompts.empty() && waitIsAnsweredInChatGPT(sessionId))
        links_.appCards->autoOpenForAsk(sessionId, card.openPrompts.front().kind,
                                        links_.chores->defaultFrontmostTest());
}

void CodexAppThreadChannel::applyThreadClosed(const AnyCodableLike::Object& params) {
    const auto named = namedThread(params);
    if (!named)
        return;
    const std::string& sessionId = named->second;
    if (store_.contains(sessionId))
        store_.remove(sessionId, StatusRemovalReason::sessionDied);
}

void CodexAppThreadChannel::applyServerRequestResolved(const AnyCodableLike::Object& params) {
    const auto named = namedThread(params);
    if (!named)
        return;
    const std::string& sessionId = named->second;
    std::optional<std::string> promptId;
    if (const auto found = params.find("requestId"); found != params.end()) {
        const AnyCodableLike& value = found->second;
        if (const auto number = codexAppExactInteger(value))
            promptId = questionPromptId(sessionId, CodexRequestID::integer(*number));
        else if (const auto flag = value.asBool())
            promptId = questionPromptId(sessionId, CodexRequestID::integer(*flag ? 1 : 0));
        else if (auto text = value.asString())
            promptId = questionPromptId(sessionId, CodexRequestID::string(std::move(*text)));
    }
    const std::vector<std::string> removed =
        links_.questions->withdrawAppServerQuestions(sessionId, promptId);
    if (removed.empty())
        return;
    for (const std::string& id : removed)
        store_.statusInput(StatusInput::promptResolved(id), sessionId);
    (void)links_.surface->showNextPending();
    links_.chores->refreshDerivedState(links_.clock());
}

bool CodexAppThreadChannel::isLocalHookTraffic(const JSONValue& payload) {
    if (!payload.is_object())
        return false;
    const auto source = payload.find("_source");
    if (source == payload.end() || !source->is_string() || source->get_ref<const std::string&>() != "codex")
        return false;
    const auto host = payload.find("_remote_host_id");
    if (host == payload.end() || !host->is_string())
        return true;
    return host->get_ref<const std::string&>().find_first_not_of(" \t\n\r\v\f") == std::string::npos;
}

// ---- Questions ----

std::string CodexAppThreadChannel::questionPromptId(const std::string& sessionId,
                                                    const CodexRequestID& requestId) {
    std::string id = std::string(codexAppQuestionPrefix) + sessionId + ":";
    if (const auto number = requestId.asInteger())
        return id + std::to_string(*number);
    return id + "s:" + requestId.asString().value_or("");
}

HookEvent CodexAppThreadChannel::questionEvent(const std::string& sessionId) {
    if (auto event =
            HookEvent::fromJSON(JSONValue{{"hook_event_name", "Notification"}, {"session_id", sessionId}}))
        return std::move(*event);
    std::string escaped;
    for (const char c : sessionId) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c;
    }
    auto parsed = parseJSON("{\"hook_event_name\":\"Notification\",\"session_id\":\"" + escaped + "\"}");
    if (parsed)
        if (auto event = HookEvent::fromJSON(std::move(*parsed)))
            return std::move(*event);
    return *HookEvent::fromJSON(JSONValue{{"hook_event_name", "Notification"}});
}

AnyCodableLike CodexAppThreadChannel::requestUserInputResult(const Answers& answersByKey) {
    AnyCodableLike::Object answers;
    if (answersByKey)
        for (const auto& [key, texts] : *answersByKey) {
            AnyCodableLike::Array list;
            for (const std::string& text : texts)
                list.push_back(AnyCodableLike::string(text));
            answers.insert_or_assign(
                key, AnyCodableLike::object({{"answers", AnyCodableLike::array(std::move(list))}}));
        }
    return AnyCodableLike::object({{"answers", AnyCodableLike::object(std::move(answers))}});
}

void CodexAppThreadChannel::applyRequestUserInput(const AnyCodableLike::Object& params,
                                                  const CodexRequestID& requestId) {
    const auto named = namedThread(params);
    if (!named)
        return;
    const std::string& sessionId = named->second;
    const auto questions = params.find("questions");
    const auto* list = questions == params.end() ? nullptr : questions->second.asArray();
    if (!list || list->empty())
        return;

    std::vector<AskUserQuestionItem> items;
    std::set<std::string> usedKeys;
    for (const AnyCodableLike& element : *list) {
        const auto* question = element.asObject();
        if (!question)
            continue;
        AskUserQuestionItem item;
        item.payload.question = codexAppStringMember(*question, "question").value_or("Question");
        item.payload.header = codexAppStringMember(*question, "header");
        if (const auto found = question->find("isSecret"); found != question->end())
            item.payload.isSecret = found->second.asBool().value_or(false);
        std::vector<std::string> labels;
        std::vector<std::string> descriptions;
        if (const auto found = question->find("options"); found != question->end())
            if (const auto* options = found->second.asArray())
                for (const AnyCodableLike& entry : *options)
                    if (const auto* option = entry.asObject()) {
                        labels.push_back(codexAppStringMember(*option, "label").value_or(""));
                        descriptions.push_back(codexAppStringMember(*option, "description").value_or(""));
                    }
        if (!labels.empty())
            item.payload.options = std::move(labels);
        if (std::ranges::any_of(descriptions, [](const std::string& text) { return !text.empty(); }))
            item.payload.descriptions = std::move(descriptions);
        std::string key = codexAppNonEmptyMember(*question, "id").value_or(item.payload.question);
        if (usedKeys.contains(key)) {
            int suffix = 2;
            while (usedKeys.contains(key + "_" + std::to_string(suffix)))
                ++suffix;
            key += "_" + std::to_string(suffix);
        }
        usedKeys.insert(key);
        item.answerKey = std::move(key);
        item.multiSelect = false;
        item.allowsOther = true;
        items.push_back(std::move(item));
    }
    if (items.empty())
        return;

    const TimePoint now = links_.clock();
    if (!store_.contains(sessionId)) {
        SessionSnapshot card(now, links_.clock);
        card.source = "codex";
        card.termBundleId = std::string(CodexAppServerExecutable::codexBundleIdentifier);
        card.providerSessionId = named->first;
        codexAppStoreCard(store_, sessionId, std::move(card));
    }
    const std::string promptId = questionPromptId(sessionId, requestId);
    store_.statusInput(
        StatusInput::promptOpened(OpenPrompt{promptId, PromptKind::question, PromptOrigin::socket, now}),
        sessionId);
    const std::string placeholder = SessionSnapshot::legacyPromptId(PromptKind::question, sessionId);
    if (const SessionSnapshot* card = store_.card(sessionId);
        card != nullptr && std::ranges::any_of(card->openPrompts, [&](const OpenPrompt& open) {
            return open.id == placeholder;
        }))
        store_.statusInput(StatusInput::promptResolved(placeholder), sessionId);
    store_.update({sessionId}, [&](const std::string&, SessionSnapshot& card) { card.lastActivity = now; });

    HookEvent event = questionEvent(sessionId);
    // The client of this moment: once the connection is replaced, the answer has nobody to go to.
    const std::weak_ptr<CodexAppServerClient> client = connection_->client();
    auto respond = [client, requestId](Answers answers) {
        const auto live = client.lock();
        if (!live)
            return;
        (void)live->sendResponse(requestId, requestUserInputResult(answers));
    };
    std::vector<std::string> questionTexts;
    bool anySecret = false;
    for (const AskUserQuestionItem& item : items) {
        questionTexts.push_back(item.payload.question);
        anySecret = anySecret || item.payload.isSecret;
    }
    links_.questions->bindDraft(promptId, sessionId, PromptKind::question, event, questionTexts, anySecret);
    QuestionPayload first = items.front().payload;
    links_.questions->appendAppServerQuestion(QueuedQuestion{std::move(event), std::move(first),
                                                             std::move(respond), promptId,
                                                             AskUserQuestionState{std::move(items)}});
    store_.notice(AppStateField::questionQueue);
    if (links_.questions->queuedQuestionCount() == 1) {
        PanelSurface& surface = *links_.surface;
        if (surface.mayOpenSurface(surface.surface())) {
            surface.setActiveSessionId(sessionId);
            surface.setSurface(ZidizeSurface::questionCard(sessionId), NotchAnimation::open);
        }
        links_.sounds->handleEvent("PermissionRequest");
    }
    links_.chores->refreshDerivedState(now);
}

// ---- Archived threads ----

namespace {

/// The Codex thread a live Codex card stands for: its provider id, else its key without the app prefix; none
/// for other cards and for cards already archived, buried or sealed.
std::optional<std::string> codexCatalogueThreadOf(const std::string& key, const SessionSnapshot& card) {
    if (card.source != "codex" || card.archived || card.isTombstone || card.exitSealed)
        return std::nullopt;
    if (card.providerSessionId)
        if (auto trimmed = trimmedNonEmpty(*card.providerSessionId))
            return trimmed;
    std::string id = key;
    if (id.starts_with(StatusDriverRouting::codexAppSessionPrefix))
        id.erase(0, StatusDriverRouting::codexAppSessionPrefix.size());
    return id;
}

} // namespace

std::set<std::string> CodexAppThreadChannel::catalogueThreadIds() const {
    std::set<std::string> ids;
    for (const auto& [key, card] : store_.cards()) {
        auto id = codexCatalogueThreadOf(key, card);
        if (!id)
            continue;
        ids.insert(std::move(*id));
    }
    return ids;
}

std::map<std::string, TimePoint>
CodexAppThreadChannel::catalogueArchivedThreads(const std::set<std::string>& ids) {
    std::map<std::string, TimePoint> archived;
    if (ids.empty())
        return archived;
    const auto catalogue = CodexCatalogue::open(CodexStateDatabase::statePath());
    if (!catalogue)
        return archived;
    const TimePoint now = std::chrono::system_clock::now();
    for (const std::string& id : ids) {
        const auto thread = catalogue->thread(id);
        if (!thread || !thread->archived)
            continue;
        std::optional<TimePoint> stamp;
        if (thread->rolloutPath)
            stamp = codexAppFileModified(*thread->rolloutPath);
        archived.emplace(id, stamp.value_or(now));
    }
    return archived;
}

void CodexAppThreadChannel::withdrawCardsArchivedInCatalogue(
    const std::map<std::string, TimePoint>& archived) {
    if (archived.empty())
        return;
    std::vector<std::pair<std::string, std::string>> withdrawing;
    for (const auto& [key, card] : store_.cards()) {
        auto id = codexCatalogueThreadOf(key, card);
        if (!id)
            continue;
        if (archived.contains(*id))
            withdrawing.emplace_back(key, std::move(*id));
    }
    // The map is ordered by key already; the pairs keep that order.
    for (const auto& [key, id] : withdrawing) {
        links_.chores->log(logCategory, "codex archive withdrew session=" + key);
        store_.remove(key, StatusRemovalReason::sessionEnded);
        withdrawnRollouts_.insert_or_assign(id, archived.at(id));
    }
}

bool CodexAppThreadChannel::archiveHoldsBack(const DiscoveredSession& find,
                                             const std::set<std::string>& rootsAtWork) {
    if (SessionSnapshot::normalizedSupportedSource(find.source) != "codex")
        return false;
    const std::string& id = find.sessionId;
    const auto entry = withdrawnRollouts_.find(id);
    if (entry == withdrawnRollouts_.end())
        return false;
    if (find.modifiedAt > entry->second || store_.contains(id) || links_.chores->findCard(id) ||
        rootsAtWork.contains(id)) {
        withdrawnRollouts_.erase(entry);
        return false;
    }
    return true;
}

// ---- Answer hints ----

bool CodexAppThreadChannel::waitIsAnsweredInChatGPT(const std::string& sessionId) const {
    const SessionSnapshot* card = store_.card(sessionId);
    if (card == nullptr || card->source != "codex")
        return false;
    if (card->codexWaitRaisedFromAppRollout && !card->termBundleId)
        return true;
    if (links_.appAsks->hasCodexAppAsks(sessionId))
        return true;
    return card->isNativeAppMode();
}

bool CodexAppThreadChannel::questionOffersBackgroundNote(const std::string& promptId) const {
    const CodexCLIQuestionsController* controller = links_.codex->cliQuestionsController();
    if (controller == nullptr)
        return false;
    const auto sessionId = links_.questions->commandLineQuestionCard(promptId);
    if (!sessionId)
        return false;
    if (!controller->isInteractive(promptId) || controller->submittingPromptIds().contains(promptId) ||
        controller->deliveryUncertainPromptIds().contains(promptId))
        return false;
    return !waitIsAnsweredInChatGPT(*sessionId);
}

} // namespace vidav
