// The background-task ledger: work the agent left running after its turn.
#include "ZovirOrez/Status/StatusEngineRules.h"

#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vidav::status_engine {

namespace {

constexpr std::array<std::string_view, 3> shellToolNames = {"bash", "execute_command", "run_command"};
constexpr std::array<std::string_view, 3> shellKillToolNames = {"killshell", "killbash", "kill_shell"};
constexpr std::string_view monitorToolName = "monitor";
/// A monitor's wake-up summary begins so; the event does not end the monitor.
constexpr std::string_view monitorEventSummaryPrefix = "Monitor event: \"";
constexpr std::string_view defaultDescription = "background task";
/// How deep the strings of a tool response are gathered.
constexpr int maxStringDepth = 3;

bool hasToolNameIn(const HookEvent& event, const auto& names) {
    if (!event.toolName)
        return false;
    const std::string name = lowercased(*event.toolName);
    return std::ranges::find(names, name) != names.end();
}

std::optional<std::string> trimmedToolUseId(const HookEvent& event) {
    return event.toolUseId ? trimmedNonEmpty(*event.toolUseId) : std::nullopt;
}

/// A string member of a JSON object, trimmed; absent when missing, blank or not a string.
std::optional<std::string> memberText(const JSONValue& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return trimmedNonEmpty(found->get_ref<const std::string&>());
}

const JSONValue* member(const JSONValue& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

/// Every value the agent may have put its tool's answer under, in the order they are read.
std::vector<const JSONValue*> toolResponseContainers(const HookEvent& event) {
    std::vector<const JSONValue*> containers;
    for (const char* key : {"tool_response", "toolResponse", "response", "output"}) {
        if (const JSONValue* value = member(event.rawJSON, key))
            containers.push_back(value);
    }
    return containers;
}

std::vector<const JSONValue*> toolResponseMaps(const HookEvent& event) {
    std::vector<const JSONValue*> maps = toolResponseContainers(event);
    std::erase_if(maps, [](const JSONValue* value) { return !value->is_object(); });
    return maps;
}

void collectStrings(const JSONValue& value, int depth, std::vector<std::string_view>& into) {
    if (depth > maxStringDepth)
        return;
    if (value.is_string()) {
        into.emplace_back(value.get_ref<const std::string&>());
    } else if (value.is_object() || value.is_array()) {
        for (const JSONValue& element : value)
            collectStrings(element, depth + 1, into);
    }
}

/// The strings of every response container, joined by line feeds.
std::string toolResponseText(const HookEvent& event) {
    std::vector<std::string_view> strings;
    for (const JSONValue* container : toolResponseContainers(event))
        collectStrings(*container, 0, strings);
    std::string text;
    for (std::size_t index = 0; index < strings.size(); ++index) {
        if (index > 0)
            text += '\n';
        text += strings[index];
    }
    return text;
}

bool isTrue(const JSONValue* value) {
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number_integer())
        return value->get<std::int64_t>() != 0;
    if (value->is_number())
        return value->get<double>() != 0;
    if (value->is_string())
        return lowercased(value->get_ref<const std::string&>()) == "true";
    return false;
}

std::string describe(const JSONValue& source) {
    if (auto description = memberText(source, "description"))
        return *description;
    if (auto command = memberText(source, "command"))
        return *command;
    return std::string(defaultDescription);
}

std::string launchDescription(const HookEvent& event) {
    return event.toolInput ? describe(*event.toolInput) : std::string(defaultDescription);
}

std::optional<std::string> responseTaskIdField(const HookEvent& event, const char* key) {
    for (const JSONValue* map : toolResponseMaps(event)) {
        if (auto id = memberText(*map, key))
            return id;
    }
    return std::nullopt;
}

// Hand-written scans for the agents' prose. Shell output can be long and arbitrary, so these stay linear
// and never recurse.

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// The first place at or after `from` where `needle` (written in lower case) occurs, ignoring ASCII case.
std::size_t findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.empty() || text.size() < needle.size())
        return std::string_view::npos;
    const char first = needle.front();
    const char firstUpper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
        if (text[at] != first && text[at] != firstUpper)
            continue;
        std::size_t matched = 1;
        while (matched < needle.size() && asciiLower(text[at + matched]) == needle[matched])
            ++matched;
        if (matched == needle.size())
            return at;
    }
    return std::string_view::npos;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isIdCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

/// The id after the first occurrence of `lead` that is followed by white space (at least `minSpaces`
/// characters of it), an id, and then `closing` when one is asked for.
std::optional<std::string> idAfter(std::string_view text, std::string_view lead, std::size_t minSpaces,
                                   std::optional<char> closing = std::nullopt) {
    for (std::size_t at = findIgnoringCase(text, lead, 0); at != std::string_view::npos;
         at = findIgnoringCase(text, lead, at + 1)) {
        std::size_t cursor = at + lead.size();
        const std::size_t spacesFrom = cursor;
        while (cursor < text.size() && isSpace(text[cursor]))
            ++cursor;
        if (cursor - spacesFrom < minSpaces)
            continue;
        const std::size_t idFrom = cursor;
        while (cursor < text.size() && isIdCharacter(text[cursor]))
            ++cursor;
        if (cursor == idFrom)
            continue;
        if (closing && (cursor == text.size() || text[cursor] != *closing))
            continue;
        return std::string(text.substr(idFrom, cursor - idFrom));
    }
    return std::nullopt;
}

std::optional<std::string> taskIdInResultText(std::string_view text) {
    if (auto id = idAfter(text, "running in background with id:", 0))
        return id;
    return idAfter(text, "moved to the background (id:", 0, ')');
}

std::optional<std::string> monitorIdInResultText(std::string_view text) {
    return idAfter(text, "monitor started (task", 1);
}

/// The agent's task id for a launch: its explicit field, else, for a shell, its prose.
std::optional<std::string> backgroundTaskId(const HookEvent& event) {
    if (auto id = responseTaskIdField(event, "backgroundTaskId"))
        return id;
    if (hasToolNameIn(event, shellToolNames))
        return taskIdInResultText(toolResponseText(event));
    return std::nullopt;
}

/// The wake-up envelope a finished background task hands the agent as its prompt.
std::optional<std::string> backgroundTaskEnvelope(const HookEvent& event) {
    auto prompt = payloadText(event, "prompt");
    if (!prompt || !prompt->starts_with(StatusEngine::backgroundTaskEnvelopePrefix))
        return std::nullopt;
    return prompt;
}

bool isMonitorEvent(std::string_view envelope) {
    const auto summary = StatusEngine::envelopeValue(envelope, "summary");
    return summary && summary->starts_with(monitorEventSummaryPrefix);
}

void flagKnownWatches(SessionSnapshot& session) {
    if (session.monitorTaskIds.empty())
        return;
    for (BackgroundTask& task : session.backgroundTasks) {
        if (session.monitorTaskIds.contains(task.toolUseId) ||
            (task.backgroundTaskId && session.monitorTaskIds.contains(*task.backgroundTaskId))) {
            task.isMonitor = true;
        }
    }
}

void settleAfterLedgerRemoval(SessionSnapshot& session, TimePoint now) {
    if (session.holdsBackgroundWork() || session.status != AgentActivity::workingBackground)
        return;
    // The terminal still shows activity: the pane's own reading decides when the work is over.
    if (session.witnessStatus == WitnessSample::PaneStatus::working ||
        session.witnessStatus == WitnessSample::PaneStatus::blocked) {
        return;
    }
    move(AgentActivity::finishedFlare, session, now, session.turnEndStamped && session.interrupted);
}

} // namespace

void learnMonitorFromWake(const HookEvent& event, SessionSnapshot& session, TimePoint) {
    const auto envelope = backgroundTaskEnvelope(event);
    if (!envelope || !isMonitorEvent(*envelope))
        return;
    if (auto id = StatusEngine::envelopeValue(*envelope, "task-id")) {
        session.monitorTaskIds.insert(std::move(*id));
        flagKnownWatches(session);
    }
}

void completeLedgerTaskFromEnvelope(const HookEvent& event, SessionSnapshot& session, TimePoint now) {
    const auto envelope = backgroundTaskEnvelope(event);
    // A monitor's event does not end the monitor.
    if (!envelope || isMonitorEvent(*envelope))
        return;
    std::vector<std::string> ids;
    for (const char* tag : {"task-id", "tool-use-id"}) {
        if (auto id = StatusEngine::envelopeValue(*envelope, tag))
            ids.push_back(std::move(*id));
    }
    if (!ids.empty())
        removeLedgerEntries(ids, session, now);
}

void openLedgerEntryForExplicitLaunch(const HookEvent& event, SessionSnapshot& session, TimePoint now) {
    if (!event.toolInput || !isTrue(member(*event.toolInput, "run_in_background")))
        return;
    const auto callId = trimmedToolUseId(event);
    if (!callId)
        return;
    if (std::ranges::any_of(session.backgroundTasks,
                            [&](const BackgroundTask& task) { return task.toolUseId == *callId; })) {
        return;
    }
    session.backgroundTasks.push_back(BackgroundTask{.toolUseId = *callId,
                                                     .backgroundTaskId = std::nullopt,
                                                     .description = launchDescription(event),
                                                     .startedAt = now});
}

void applyLaunchResult(const HookEvent& event, SessionSnapshot& session, TimePoint now) {
    const auto taskId = backgroundTaskId(event);
    const std::string callId = trimmedToolUseId(event).value_or("");
    auto& tasks = session.backgroundTasks;

    // The task's end was seen before its launch report: the report must not bring it back.
    const auto& ended = session.endedBackgroundTaskIds;
    if ((taskId && ended.contains(*taskId)) || (!callId.empty() && ended.contains(callId))) {
        std::vector<std::string> ids{callId};
        if (taskId)
            ids.push_back(*taskId);
        removeLedgerEntries(ids, session, now);
        return;
    }

    if (!callId.empty()) {
        const auto launched =
            std::ranges::find_if(tasks, [&](const BackgroundTask& task) { return task.toolUseId == callId; });
        if (launched != tasks.end()) {
            if (taskId) {
                launched->backgroundTaskId = taskId;
            } else if (!launched->backgroundTaskId) {
                // The command did not go to the background after all.
                removeLedgerEntries({callId}, session, now);
            }
            return;
        }
    }
    if (!taskId)
        return;

    const auto known = std::ranges::find_if(
        tasks, [&](const BackgroundTask& task) { return task.backgroundTaskId == taskId; });
    if (known != tasks.end()) {
        if (!callId.empty() && callId != known->toolUseId) {
            // The call that moved the task is its launch now; the first sighting keeps its time.
            known->toolUseId = callId;
            known->startedAt = std::min(now, known->startedAt);
        }
        return;
    }
    tasks.push_back(
        BackgroundTask{.toolUseId = callId.empty() ? *taskId : callId,
                       .backgroundTaskId = taskId,
                       .description = launchDescription(event),
                       .startedAt = now,
                       .mintedFromPromotionProse = !responseTaskIdField(event, "backgroundTaskId")});
}

void applyShellKill(const HookEvent& event, SessionSnapshot& session, TimePoint now) {
    if (!hasToolNameIn(event, shellKillToolNames) || session.backgroundTasks.empty())
        return;
    const std::string text = toolResponseText(event);
    if (text.empty())
        return;
    std::vector<std::string> named;
    for (const BackgroundTask& task : session.backgroundTasks) {
        if (task.backgroundTaskId && text.find(*task.backgroundTaskId) != std::string::npos)
            named.push_back(*task.backgroundTaskId);
        if (text.find(task.toolUseId) != std::string::npos)
            named.push_back(task.toolUseId);
    }
    if (!named.empty())
        removeLedgerEntries(named, session, now);
}

void learnMonitorFromArm(const HookEvent& event, SessionSnapshot& session, TimePoint) {
    if (!event.toolName || lowercased(*event.toolName) != monitorToolName)
        return;
    auto id = responseTaskIdField(event, "taskId");
    if (!id)
        id = monitorIdInResultText(toolResponseText(event));
    if (!id)
        return;
    session.monitorTaskIds.insert(std::move(*id));
    flagKnownWatches(session);
}

void restateLedger(const HookEvent& event, SessionSnapshot& session, TimePoint now) {
    const JSONValue* list = member(event.rawJSON, "background_tasks");
    if (!list || !list->is_array())
        return;

    struct Listed {
        std::optional<std::string> id;
        bool running = false;
        const JSONValue* task = nullptr;
    };
    std::vector<Listed> listed;
    for (const JSONValue& task : *list) {
        if (!task.is_object())
            continue;
        const JSONValue* status = member(task, "status");
        const bool running =
            !status || !status->is_string() || status->get_ref<const std::string&>() == "running";
        listed.push_back({memberText(task, "id"), running, &task});
    }
    const auto listedRunning = [&](const std::string& id) {
        return std::ranges::any_of(listed,
                                   [&](const Listed& entry) { return entry.running && entry.id == id; });
    };
    const auto listedEnded = [&](const std::string& id) {
        return std::ranges::any_of(listed,
                                   [&](const Listed& entry) { return !entry.running && entry.id == id; });
    };

    std::erase_if(session.backgroundTasks, [&](const BackgroundTask& task) {
        if (!task.backgroundTaskId || listedRunning(*task.backgroundTaskId))
            return false;
        // A prose-minted entry gets one restatement of grace, since the agent's list may lag its prose; a
        // list that names the task as ended is not lagging.
        const bool inGrace = task.mintedFromPromotionProse && !task.survivedRestatement;
        return !inGrace || listedEnded(*task.backgroundTaskId);
    });
    for (BackgroundTask& task : session.backgroundTasks)
        task.survivedRestatement = true;

    for (const Listed& entry : listed) {
        if (entry.running && entry.id) {
            if (const auto type = memberText(*entry.task, "type");
                type && lowercased(*type) == monitorToolName)
                session.monitorTaskIds.insert(*entry.id);
        }
    }
    for (const Listed& entry : listed) {
        if (!entry.running || !entry.id || session.endedBackgroundTaskIds.contains(*entry.id))
            continue;
        const bool known = std::ranges::any_of(session.backgroundTasks, [&](const BackgroundTask& task) {
            return task.backgroundTaskId == entry.id;
        });
        if (known)
            continue;
        session.backgroundTasks.push_back(
            BackgroundTask{.toolUseId = *entry.id,
                           .backgroundTaskId = entry.id,
                           .description = describe(*entry.task),
                           .startedAt = now,
                           .isMonitor = session.monitorTaskIds.contains(*entry.id)});
    }
    flagKnownWatches(session);
}

void removeLedgerEntries(const std::vector<std::string>& ids, SessionSnapshot& session, TimePoint now) {
    const auto named = [&](const std::string& id) { return std::ranges::find(ids, id) != ids.end(); };
    for (const std::string& id : ids) {
        if (!id.empty())
            session.endedBackgroundTaskIds.insert(id);
    }
    const auto removed = std::erase_if(session.backgroundTasks, [&](const BackgroundTask& task) {
        if (!named(task.toolUseId) && !(task.backgroundTaskId && named(*task.backgroundTaskId)))
            return false;
        // Either id may be the one a late report names.
        session.endedBackgroundTaskIds.insert(task.toolUseId);
        if (task.backgroundTaskId)
            session.endedBackgroundTaskIds.insert(*task.backgroundTaskId);
        return true;
    });
    if (removed > 0)
        settleAfterLedgerRemoval(session, now);
}

} // namespace vidav::status_engine
