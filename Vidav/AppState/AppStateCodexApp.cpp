// The Codex desktop app's threads on the cards: the inventory poll that fills the Codex cards from the
// app-server's thread list, the thread notifications, the app-server's questions and their answers, the
// withdrawal of cards whose threads Codex archived, and the hints that tell where a Codex wait is answered.
#include "Vidav/AppState/AppState.h"

#include "Vidav/Codex/CodexAppServerExecutable.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/Codex/CodexCatalogue.h"
#include "ZovirOrez/Codex/CodexStateDatabase.h"
#include "ZovirOrez/Status/EventDoorRules.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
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

std::optional<TimePoint> codexAppFileModified(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return TimePoint(std::chrono::duration_cast<Duration>(std::chrono::seconds(status.st_mtim.tv_sec) +
                                                          std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}

} // namespace

std::string AppState::codexAppCardKey(const std::string& threadId) {
    if (auto found = findSessionId(threadId))
        return *found;
    return std::string(StatusDriverRouting::codexAppSessionPrefix) + threadId;
}

// ---- Inventory ----

struct AppState::CodexInventoryPoll {
    std::weak_ptr<CodexInventoryRequesting> requester;
    std::uint64_t generation = 0;
    std::vector<std::string> missing;
    std::size_t next = 0;
};

std::set<std::string> AppState::codexInventoryThreadIds() const {
    const std::string home = codexAppServerHomeOverride_.value_or(ConfigInstaller::codexHome());
    std::set<std::string> ids;
    for (const auto& [key, card] : sessions_) {
        if (card.source != "codex" && !key.starts_with(StatusDriverRouting::codexAppSessionPrefix))
            continue;
        if (card.isRemote())
            continue;
        if (card.transcriptPath && card.transcriptPath->starts_with('/') && home.starts_with('/')) {
            // Byte for byte: this file system tells letter case apart.
            if (!card.transcriptPath->starts_with(codexAppFolderPrefix(home))) {
                const auto resolvedHome = resolvingCodexLinks(home);
                const auto resolvedPath = resolvingCodexLinks(*card.transcriptPath);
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

std::optional<std::string> AppState::resolvingCodexLinks(const std::string& path) {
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

AppState::CodexThreadRowFill AppState::codexThreadRowFill(const std::string& threadId,
                                                          const AnyCodableLike::Object& fields,
                                                          const SessionSnapshot& card) {
    CodexThreadRowFill fill;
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

bool AppState::codexThreadRowWouldEnrich(const AnyCodableLike& row) const {
    const auto* fields = row.asObject();
    if (!fields || fields->empty())
        return false;
    const auto id = codexAppNonEmptyMember(*fields, "id");
    if (!id)
        return false;
    const auto key = EventDoorRules::findSessionId(sessions_, *id);
    if (!key)
        return false;
    const auto card = sessions_.find(*key);
    return card != sessions_.end() && !codexThreadRowFill(*id, *fields, card->second).empty();
}

bool AppState::enrichCodexCard(const AnyCodableLike& row) {
    const auto* fields = row.asObject();
    if (!fields || fields->empty())
        return false;
    const auto id = codexAppNonEmptyMember(*fields, "id");
    if (!id)
        return false;
    const auto key = findSessionId(*id);
    if (!key || !sessions_.contains(*key))
        return false;
    const CodexThreadRowFill fill = codexThreadRowFill(*id, *fields, sessions_.at(*key));
    if (fill.empty())
        return false;
    if (fill.title || fill.cwd || fill.transcriptPath)
        updateSessions([&](SessionMap& sessions) {
            SessionSnapshot& card = sessions.at(*key);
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
        attachTranscriptTailerIfNeeded(*key);
    if (!sessions_.contains(*key))
        return true;
    if (fill.termBundleId || fill.promotesBundleGuess || fill.providerSessionId)
        updateSessions([&](SessionMap& sessions) {
            SessionSnapshot& card = sessions.at(*key);
            if (fill.termBundleId)
                card.termBundleId = fill.termBundleId;
            if (fill.promotesBundleGuess)
                card.codexAppBundleIsProcessGuess = false;
            if (fill.providerSessionId)
                card.providerSessionId = fill.providerSessionId;
        });
    return true;
}

void AppState::applyCodexThreadListReply(const AnyCodableLike& result) {
    const auto* data = result.member("data");
    const auto* rows = data ? data->asArray() : nullptr;
    if (!rows || rows->empty())
        return;
    bool changed = false;
    for (const AnyCodableLike& row : *rows)
        changed = enrichCodexCard(row) || changed;
    if (changed)
        refreshDerivedState(clock_());
}

void AppState::pollCodexAppServerThreads() {
    if (!codexAppServerEnabled() || !codexAppServerClient_)
        return;
    ++codexInventoryPollCount_;
    runCodexInventoryPoll();
}

void AppState::runCodexInventoryPoll() {
    if (codexInventoryPollActive_ || codexInventoryThreadIds().empty())
        return;
    if (codexInventoryRequesterOverride_)
        startCodexInventoryPoll(codexInventoryRequesterOverride_);
    else if (codexAppServerClient_)
        startCodexInventoryPoll(codexAppServerClient_);
}

void AppState::startCodexInventoryPoll(const std::shared_ptr<CodexInventoryRequesting>& requester) {
    auto poll = std::make_shared<CodexInventoryPoll>();
    poll->requester = requester;
    poll->generation = codexInventoryPollGeneration_;
    codexInventoryPollActive_ = true;
    const std::weak_ptr<bool> alive = alive_;
    const AnyCodableLike params =
        AnyCodableLike::object({{"limit", AnyCodableLike::integer(codexInventoryFirstListLimit)}});
    (void)requester->sendRequest("thread/list", params, codexInventoryRequestTimeoutSeconds,
                                 [this, alive, poll](CodexTrustRPC::Result result) {
                                     if (!alive.lock() || poll->generation != codexInventoryPollGeneration_)
                                         return;
                                     if (!result)
                                         return endCodexInventoryPoll(*poll);
                                     applyCodexThreadListReply(*result);
                                     std::set<std::string> listed;
                                     const auto* data = result->member("data");
                                     if (const auto* rows = data ? data->asArray() : nullptr)
                                         for (const AnyCodableLike& row : *rows)
                                             if (const auto* id = row.member("id"); id && id->asString())
                                                 listed.insert(*id->asString());
                                     for (const std::string& id : codexInventoryThreadIds())
                                         if (!listed.contains(id))
                                             poll->missing.push_back(id);
                                     if (poll->missing.empty())
                                         return endCodexInventoryPoll(*poll);
                                     if (poll->missing.size() > codexInventoryProbeLimit)
                                         return sendCodexInventoryLongerList(poll);
                                     continueCodexInventoryPoll(poll);
                                 });
}

void AppState::continueCodexInventoryPoll(const std::shared_ptr<CodexInventoryPoll>& poll) {
    if (poll->next >= poll->missing.size())
        return endCodexInventoryPoll(*poll);
    const auto requester = poll->requester.lock();
    if (!requester)
        return endCodexInventoryPoll(*poll);
    const std::string threadId = poll->missing[poll->next++];
    const std::weak_ptr<bool> alive = alive_;
    const AnyCodableLike params = AnyCodableLike::object(
        {{"threadId", AnyCodableLike::string(threadId)}, {"includeTurns", AnyCodableLike::boolean(false)}});
    (void)requester->sendRequest(
        "thread/read", params, codexInventoryRequestTimeoutSeconds,
        [this, alive, poll, threadId](CodexTrustRPC::Result result) {
            if (!alive.lock() || poll->generation != codexInventoryPollGeneration_)
                return;
            const AnyCodableLike::Object* thread = nullptr;
            if (result)
                if (const auto* object = result->asObject(); object && !object->empty())
                    thread = codexAppObjectMember(*object, "thread");
            // Only a probe that shows the card has nothing to gain lets the poll skip the longer list.
            if (!thread || thread->empty() || codexAppStringMember(*thread, "id") != threadId ||
                codexThreadRowWouldEnrich(AnyCodableLike::object(*thread)))
                return sendCodexInventoryLongerList(poll);
            continueCodexInventoryPoll(poll);
        });
}

void AppState::sendCodexInventoryLongerList(const std::shared_ptr<CodexInventoryPoll>& poll) {
    const auto requester = poll->requester.lock();
    if (!requester)
        return endCodexInventoryPoll(*poll);
    const std::weak_ptr<bool> alive = alive_;
    const AnyCodableLike params =
        AnyCodableLike::object({{"limit", AnyCodableLike::integer(codexInventoryLongerListLimit)}});
    (void)requester->sendRequest("thread/list", params, codexInventoryRequestTimeoutSeconds,
                                 [this, alive, poll](CodexTrustRPC::Result result) {
                                     if (!alive.lock() || poll->generation != codexInventoryPollGeneration_)
                                         return;
                                     if (result)
                                         applyCodexThreadListReply(*result);
                                     endCodexInventoryPoll(*poll);
                                 });
}

void AppState::endCodexInventoryPoll(const CodexInventoryPoll& poll) {
    if (poll.generation == codexInventoryPollGeneration_)
        codexInventoryPollActive_ = false;
}

// ---- Notifications ----

void AppState::applyCodexThreadStatus(SessionSnapshot& card, const std::string& sessionId,
                                      const AnyCodableLike::Object* status, const StatusEngine& engine,
                                      TimePoint now) {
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

void AppState::applyCodexThreadStartedNotification(const AnyCodableLike::Object& params) {
    if (params.empty())
        return;
    const auto* thread = codexAppObjectMember(params, "thread");
    if (!thread || thread->empty())
        return;
    const auto threadId = codexAppStringMember(*thread, "id");
    if (!threadId)
        return;
    const std::string sessionId = codexAppCardKey(*threadId);
    const TimePoint now = clock_();
    const auto stored = sessions_.find(sessionId);
    SessionSnapshot card = stored != sessions_.end() ? stored->second : SessionSnapshot(now, clock_);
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
        applyCodexThreadStatus(card, sessionId, status, statusEngine_, now);
    card.lastActivity = now;
    updateSessions([&](SessionMap& sessions) { sessions.insert_or_assign(sessionId, std::move(card)); });
    attachTranscriptTailerIfNeeded(sessionId);
    refreshDerivedState(now);
}

void AppState::applyCodexThreadStatusNotification(const AnyCodableLike::Object& params) {
    if (params.empty())
        return;
    const auto threadId = codexAppStringMember(params, "threadId");
    if (!threadId)
        return;
    const std::string sessionId = codexAppCardKey(*threadId);
    const auto stored = sessions_.find(sessionId);
    if (stored == sessions_.end())
        return;
    const TimePoint now = clock_();
    SessionSnapshot card = stored->second;
    const AgentActivity before = card.status;
    applyCodexThreadStatus(card, sessionId, codexAppObjectMember(params, "status"), statusEngine_, now);
    card.lastActivity = now;
    updateSessions([&](SessionMap& sessions) { sessions.insert_or_assign(sessionId, card); });
    refreshDerivedState(now);
    if (before != AgentActivity::needsInput && card.status == AgentActivity::needsInput &&
        !card.openPrompts.empty() && codexWaitIsAnsweredInChatGPT(sessionId))
        autoOpenForAppAsk(sessionId, card.openPrompts.front().kind, defaultFrontmostTest());
}

void AppState::applyCodexThreadClosedNotification(const AnyCodableLike::Object& params) {
    const auto threadId = codexAppStringMember(params, "threadId");
    if (!threadId)
        return;
    const std::string sessionId = codexAppCardKey(*threadId);
    if (sessions_.contains(sessionId))
        removeSession(sessionId, StatusRemovalReason::sessionDied);
}

void AppState::applyCodexServerRequestResolvedNotification(const AnyCodableLike::Object& params) {
    if (params.empty())
        return;
    const auto threadId = codexAppStringMember(params, "threadId");
    if (!threadId)
        return;
    const std::string sessionId = codexAppCardKey(*threadId);
    std::optional<std::string> promptId;
    if (const auto found = params.find("requestId"); found != params.end()) {
        const AnyCodableLike& value = found->second;
        if (const auto number = codexAppExactInteger(value))
            promptId = codexAppServerQuestionPromptId(sessionId, CodexRequestID::integer(*number));
        else if (const auto flag = value.asBool())
            promptId = codexAppServerQuestionPromptId(sessionId, CodexRequestID::integer(*flag ? 1 : 0));
        else if (auto text = value.asString())
            promptId = codexAppServerQuestionPromptId(sessionId, CodexRequestID::string(std::move(*text)));
    }
    std::vector<std::string> removed;
    std::erase_if(questionQueue_, [&](const QuestionRequest& question) {
        const bool matches = question.isCodexAppServer() && question.event().sessionId == sessionId &&
                             (!promptId || question.promptId() == *promptId);
        if (matches)
            removed.push_back(question.promptId());
        return matches;
    });
    if (removed.empty())
        return;
    notify(AppStateField::questionQueue);
    for (const std::string& id : removed)
        promptInput(StatusInput::promptResolved(id), sessionId);
    (void)showNextPending(defaultFrontmostTest());
    refreshDerivedState(clock_());
}

bool AppState::isLocalCodexHookTraffic(const JSONValue& payload) {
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

std::string AppState::codexAppServerQuestionPromptId(const std::string& sessionId,
                                                     const CodexRequestID& requestId) {
    std::string id = std::string(codexAppQuestionPrefix) + sessionId + ":";
    if (const auto number = requestId.asInteger())
        return id + std::to_string(*number);
    return id + "s:" + requestId.asString().value_or("");
}

HookEvent AppState::makeCodexAppServerQuestionEvent(const std::string& sessionId) {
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

AnyCodableLike AppState::codexRequestUserInputResult(const QuestionResolution::CodexAnswers& answersByKey) {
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

void AppState::applyCodexRequestUserInput(const AnyCodableLike::Object& params,
                                          const CodexRequestID& requestId) {
    if (params.empty())
        return;
    const auto threadId = codexAppStringMember(params, "threadId");
    if (!threadId)
        return;
    const std::string sessionId = codexAppCardKey(*threadId);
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

    const TimePoint now = clock_();
    if (!sessions_.contains(sessionId)) {
        SessionSnapshot card(now, clock_);
        card.source = "codex";
        card.termBundleId = std::string(CodexAppServerExecutable::codexBundleIdentifier);
        card.providerSessionId = *threadId;
        updateSessions([&](SessionMap& sessions) { sessions.insert_or_assign(sessionId, std::move(card)); });
    }
    const std::string promptId = codexAppServerQuestionPromptId(sessionId, requestId);
    promptInput(
        StatusInput::promptOpened(OpenPrompt{promptId, PromptKind::question, PromptOrigin::socket, now}),
        sessionId);
    const std::string placeholder = SessionSnapshot::legacyPromptId(PromptKind::question, sessionId);
    if (const auto card = sessions_.find(sessionId);
        card != sessions_.end() && std::ranges::any_of(card->second.openPrompts, [&](const OpenPrompt& open) {
            return open.id == placeholder;
        }))
        promptInput(StatusInput::promptResolved(placeholder), sessionId);
    if (sessions_.contains(sessionId))
        updateSessions([&](SessionMap& sessions) { sessions.at(sessionId).lastActivity = now; });

    HookEvent event = makeCodexAppServerQuestionEvent(sessionId);
    // The client of this moment: once the connection is replaced, the answer has nobody to go to.
    const std::weak_ptr<CodexAppServerClient> client = codexAppServerClient_;
    auto respond = [client, requestId](QuestionResolution::CodexAnswers answers) {
        const auto live = client.lock();
        if (!live)
            return;
        (void)live->sendResponse(requestId, codexRequestUserInputResult(answers));
    };
    std::vector<std::string> questionTexts;
    bool anySecret = false;
    for (const AskUserQuestionItem& item : items) {
        questionTexts.push_back(item.payload.question);
        anySecret = anySecret || item.payload.isSecret;
    }
    bindDraftKey(promptId, sessionId, PromptKind::question, event, questionTexts, anySecret, std::nullopt);
    QuestionPayload first = items.front().payload;
    questionQueue_.emplace_back(std::move(event), std::move(first),
                                QuestionResolution::codexAppServer(std::move(respond)), promptId, false,
                                AskUserQuestionState{std::move(items)});
    notify(AppStateField::questionQueue);
    if (questionQueue_.size() == 1) {
        if (mayOpenSurface(surface_)) {
            setActiveSessionId(sessionId);
            setSurface(ZidizeSurface::questionCard(sessionId), NotchAnimation::open);
        }
        services_.sounds->handleEvent("PermissionRequest");
    }
    refreshDerivedState(now);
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

std::set<std::string> AppState::codexCatalogueThreadIds() const {
    std::set<std::string> ids;
    for (const auto& [key, card] : sessions_) {
        auto id = codexCatalogueThreadOf(key, card);
        if (!id)
            continue;
        ids.insert(std::move(*id));
    }
    return ids;
}

std::map<std::string, TimePoint> AppState::codexCatalogueArchivedThreads(const std::set<std::string>& ids) {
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

void AppState::withdrawCodexCardsArchivedInCatalogue(const std::map<std::string, TimePoint>& archived) {
    if (archived.empty())
        return;
    std::vector<std::pair<std::string, std::string>> withdrawing;
    for (const auto& [key, card] : sessions_) {
        auto id = codexCatalogueThreadOf(key, card);
        if (!id)
            continue;
        if (archived.contains(*id))
            withdrawing.emplace_back(key, std::move(*id));
    }
    // The map is ordered by key already; the pairs keep that order.
    for (const auto& [key, id] : withdrawing) {
        log("AppState", "🗄️ codex archive withdrew session=" + key);
        removeSession(key, StatusRemovalReason::sessionEnded);
        codexArchiveWithdrawnRollouts_.insert_or_assign(id, archived.at(id));
    }
}

bool AppState::codexArchiveHoldsBack(const DiscoveredSession& find,
                                     const std::set<std::string>& rootsAtWork) {
    if (SessionSnapshot::normalizedSupportedSource(find.source) != "codex")
        return false;
    const std::string& id = find.sessionId;
    const auto entry = codexArchiveWithdrawnRollouts_.find(id);
    if (entry == codexArchiveWithdrawnRollouts_.end())
        return false;
    if (find.modifiedAt > entry->second || sessions_.contains(id) || findSessionId(id) ||
        rootsAtWork.contains(id)) {
        codexArchiveWithdrawnRollouts_.erase(entry);
        return false;
    }
    return true;
}

// ---- Answer hints ----

bool AppState::codexWaitIsAnsweredInChatGPT(const std::string& sessionId) const {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end() || card->second.source != "codex")
        return false;
    if (card->second.codexWaitRaisedFromAppRollout && !card->second.termBundleId)
        return true;
    if (showsCodexAppAsk(sessionId))
        return true;
    return card->second.isNativeAppMode();
}

bool AppState::codexQuestionOffersBackgroundNote(const std::string& promptId) const {
    const CodexCLIQuestionsController* controller = services_.codex->cliQuestionsController();
    if (controller == nullptr)
        return false;
    const auto request = std::ranges::find_if(
        questionQueue_, [&](const QuestionRequest& question) { return question.promptId() == promptId; });
    if (request == questionQueue_.end() || !request->isCodexCLI())
        return false;
    if (!controller->isInteractive(promptId) || controller->submittingPromptIds().contains(promptId) ||
        controller->deliveryUncertainPromptIds().contains(promptId))
        return false;
    return !codexWaitIsAnsweredInChatGPT(request->event().sessionId.value_or("default"));
}

} // namespace vidav
