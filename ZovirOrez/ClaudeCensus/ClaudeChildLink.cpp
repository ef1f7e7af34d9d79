#include "ZovirOrez/ClaudeCensus/ClaudeChildLink.h"

#include "ZovirOrez/Agents/CodexArgv.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <set>
#include <signal.h>

namespace vidav::ClaudeChildLink {

namespace {

// A registration may follow its process's kernel start by any amount and precede it by at most this.
constexpr std::chrono::milliseconds childLinkTolerance{1000};
constexpr int maxAncestorSteps = 64;

std::optional<std::string> registryToken(const JSONValue& object, std::string_view key) {
    const JSONValue* value = jsonMember(object, key);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    const std::string& text = value->get_ref<const std::string&>();
    if (!isToken(text))
        return std::nullopt;
    return text;
}

std::optional<std::int32_t> decimalPid(std::string_view text) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool registeredInTime(std::optional<TimePoint> registered, std::optional<TimePoint> processStart) {
    return !registered || !processStart || *registered >= *processStart - childLinkTolerance;
}

// Walks up from the child to the stamped parent; `passable` judges each process in between.
std::optional<Parent> walkToStampedParent(const ProcessGeneration& child, const SessionStamp& stamp,
                                          const ProcessFacts& facts,
                                          const std::function<std::optional<bool>(std::int32_t)>& passable) {
    std::set<std::int32_t> visited{child.pid};
    std::optional<std::int32_t> pid = facts.parentOf(child.pid);
    for (int step = 0; step < maxAncestorSteps; ++step) {
        if (!pid || *pid < 2 || visited.contains(*pid))
            return std::nullopt;
        visited.insert(*pid);
        if (*pid == stamp.parentPid) {
            const std::optional<ProcessGeneration> parent = facts.live(*pid);
            if (!parent)
                return std::nullopt;
            if (parent->start && child.start && *parent->start > *child.start)
                return std::nullopt;
            return Parent{stamp.sessionID, *parent, child};
        }
        if (passable) {
            const std::optional<bool> passes = passable(*pid);
            if (!passes || !*passes)
                return std::nullopt;
        }
        pid = facts.parentOf(*pid);
    }
    return std::nullopt;
}

} // namespace

std::optional<TimePoint> timeFromMilliseconds(double milliseconds) {
    // The last whole millisecond a time point holds; past it (the year 2262) the nanoseconds would overflow.
    constexpr auto limit = static_cast<double>(
        std::chrono::floor<std::chrono::milliseconds>(TimePoint::duration::max()).count());
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > limit)
        return std::nullopt;
    // Whole milliseconds, as Claude Code writes them, convert exactly; a double's nanoseconds would not.
    if (milliseconds == std::floor(milliseconds))
        return TimePoint(std::chrono::milliseconds(static_cast<std::int64_t>(milliseconds)));
    return TimePoint(
        std::chrono::round<TimePoint::duration>(std::chrono::duration<double, std::milli>(milliseconds)));
}

ProcessFacts liveProcessFacts() {
    ProcessFacts facts;
    facts.live = [](std::int32_t pid) -> std::optional<ProcessGeneration> {
        // Another user's process (EPERM) is not one we could have started or may link.
        if (pid < 1 || ::kill(pid, 0) != 0)
            return std::nullopt;
        return ProcessGeneration{pid, ProcessInfo::startTime(pid)};
    };
    facts.parentOf = [](std::int32_t pid) { return ProcessInfo::parentPid(pid); };
    facts.arguments = [](std::int32_t pid) { return ProcessInfo::arguments(pid); };
    facts.environment = [](std::int32_t pid) -> std::optional<std::map<std::string, std::string>> {
        return ProcessInfo::environment(pid);
    };
    return facts;
}

bool isToken(std::string_view value) {
    const std::string trimmedValue = trimmed(value);
    if (trimmedValue.empty() || trimmedValue != value)
        return false;
    for (std::size_t index = 0; index < value.size(); ++index) {
        const auto byte = static_cast<unsigned char>(value[index]);
        if (byte < 0x20 || byte == 0x7F)
            return false;
        // C1 controls, U+0080...U+009F, are 0xC2 followed by 0x80...0x9F in UTF-8.
        if (byte == 0xC2 && index + 1 < value.size()) {
            const auto next = static_cast<unsigned char>(value[index + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return false;
        }
    }
    return true;
}

std::optional<RegistryEntry> RegistryEntry::decode(std::string_view bytes) {
    const auto parsed = parseJSON(bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const JSONValue& object = *parsed;
    const JSONValue* pid = jsonMember(object, "pid");
    if (pid == nullptr || !pid->is_number())
        return std::nullopt;
    const double pidValue = pid->get<double>();
    if (!std::isfinite(pidValue) || pidValue != std::floor(pidValue) || pidValue <= 1 ||
        pidValue > 2147483647.0)
        return std::nullopt;
    std::optional<std::string> sessionID = registryToken(object, "sessionId");
    if (!sessionID)
        return std::nullopt;
    RegistryEntry entry;
    entry.pid = static_cast<std::int32_t>(pidValue);
    entry.sessionID = std::move(*sessionID);
    if (const JSONValue* started = jsonMember(object, "startedAt");
        started != nullptr && started->is_number()) {
        const double milliseconds = started->get<double>();
        if (std::isfinite(milliseconds) && milliseconds > 0)
            entry.startedAt = timeFromMilliseconds(milliseconds);
    }
    if (const JSONValue* spare = jsonMember(object, "spare"); spare != nullptr && spare->is_boolean())
        entry.spare = spare->get<bool>();
    entry.parkedJobID = registryToken(object, "parkedJobId");
    entry.jobID = registryToken(object, "jobId");
    return entry;
}

bool isUnclaimedSpare(std::int32_t pid, const std::optional<std::string>& sessionID,
                      const std::vector<RegistryEntry>& registry) {
    for (const RegistryEntry& entry : registry)
        if (entry.pid == pid && entry.spare && (!sessionID || entry.sessionID == *sessionID))
            return true;
    return false;
}

bool isPrintArgv(const std::vector<std::string>& arguments) {
    for (std::size_t index = 1; index < arguments.size(); ++index)
        if (arguments[index] == "--print" || arguments[index] == "-p")
            return true;
    return false;
}

bool argvResumes(const std::vector<std::string>& arguments, std::string_view parentSessionID) {
    if (arguments.size() < 2)
        return false;
    bool forks = false;
    for (std::size_t index = 1; index < arguments.size(); ++index)
        forks = forks || arguments[index] == "--fork-session";
    if (!forks)
        return false;
    std::vector<std::string_view> values;
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        const std::string_view argument = arguments[index];
        if ((argument == "--resume" || argument == "-r") && index + 1 < arguments.size())
            values.push_back(arguments[index + 1]);
        else if (argument.starts_with("--resume="))
            values.push_back(argument.substr(9));
    }
    const std::string transcriptName = std::string(parentSessionID) + ".jsonl";
    for (std::string_view value : values) {
        if (value == parentSessionID)
            return true;
        while (value.ends_with('/'))
            value.remove_suffix(1);
        const std::size_t slash = value.rfind('/');
        const std::string_view last = slash == std::string_view::npos ? value : value.substr(slash + 1);
        if (!last.empty() && last == transcriptName)
            return true;
    }
    return false;
}

std::optional<SessionStamp> sessionStamp(const std::map<std::string, std::string>& environment,
                                         std::int32_t childPid) {
    const auto value = [&](std::string_view key) -> const std::string* {
        const auto found = environment.find(std::string(key));
        return found == environment.end() ? nullptr : &found->second;
    };
    if (const std::string* child = value(childSessionKey); child == nullptr || *child != "1")
        return std::nullopt;
    if (const std::string* kind = value(sessionKindKey); kind != nullptr && *kind == "bg")
        return std::nullopt;
    const std::string* sessionID = value(parentSessionKey);
    if (sessionID == nullptr || !isToken(*sessionID))
        return std::nullopt;
    const std::string* pidText = value(parentPidKey);
    if (pidText == nullptr)
        return std::nullopt;
    const std::optional<std::int32_t> parentPid = decimalPid(*pidText);
    if (!parentPid || *parentPid < 2 || *parentPid == childPid)
        return std::nullopt;
    return SessionStamp{*sessionID, *parentPid};
}

namespace {

struct StampedChild {
    ProcessGeneration child;
    SessionStamp stamp;
};

// A live child whose environment names its parent.
std::optional<StampedChild> stampedChild(std::int32_t childPid, const ProcessFacts& facts) {
    if (childPid < 2)
        return std::nullopt;
    const std::optional<ProcessGeneration> child = facts.live(childPid);
    if (!child)
        return std::nullopt;
    const auto environment = facts.environment(childPid);
    if (!environment)
        return std::nullopt;
    std::optional<SessionStamp> stamp = sessionStamp(*environment, childPid);
    if (!stamp)
        return std::nullopt;
    return StampedChild{*child, std::move(*stamp)};
}

} // namespace

std::optional<Parent> printChildParent(std::int32_t childPid, bool headlessEntrypoint,
                                       const ProcessFacts& facts) {
    const std::optional<StampedChild> stamped = stampedChild(childPid, facts);
    if (!stamped)
        return std::nullopt;
    if (!headlessEntrypoint) {
        const auto arguments = facts.arguments(childPid);
        if (!arguments || !isPrintArgv(*arguments))
            return std::nullopt;
    }
    return walkToStampedParent(stamped->child, stamped->stamp, facts, nullptr);
}

std::optional<Parent> codexExecParent(std::int32_t childPid, const ProcessFacts& facts) {
    const std::optional<StampedChild> stamped = stampedChild(childPid, facts);
    if (!stamped)
        return std::nullopt;
    const auto arguments = facts.arguments(childPid);
    if (!arguments || !CodexArgv::isExec(*arguments))
        return std::nullopt;
    // Shells and wrappers pass; a Codex process passes only as another exec run.
    const auto passable = [&facts](std::int32_t pid) -> std::optional<bool> {
        const auto between = facts.arguments(pid);
        if (!between)
            return std::nullopt;
        if (!CodexArgv::programIndex(*between))
            return true;
        const std::optional<std::string> subcommand = CodexArgv::subcommand(*between);
        if (!subcommand)
            return std::nullopt;
        return *subcommand == "exec" || *subcommand == "e";
    };
    return walkToStampedParent(stamped->child, stamped->stamp, facts, passable);
}

std::optional<Parent> parkedJobParent(std::string_view backgroundID, std::optional<std::int32_t> jobPid,
                                      std::optional<TimePoint> backgroundRegisteredAt,
                                      const std::vector<RegistryEntry>& registry, const ProcessFacts& facts) {
    const RegistryEntry* parking = nullptr;
    for (const RegistryEntry& entry : registry) {
        if (entry.parkedJobID != backgroundID)
            continue;
        if (parking != nullptr)
            return std::nullopt; // two sessions claim the job: no proof
        parking = &entry;
    }
    if (parking == nullptr)
        return std::nullopt;
    const std::optional<ProcessGeneration> parent = facts.live(parking->pid);
    if (!parent || !registeredInTime(parking->startedAt, parent->start))
        return std::nullopt;
    if (!jobPid || *jobPid == parking->pid)
        return std::nullopt;
    const std::optional<ProcessGeneration> job = facts.live(*jobPid);
    if (!job || !registeredInTime(backgroundRegisteredAt, job->start))
        return std::nullopt;
    const auto arguments = facts.arguments(*jobPid);
    if (!arguments || !argvResumes(*arguments, parking->sessionID))
        return std::nullopt;
    return Parent{parking->sessionID, *parent, *job};
}

ParkedJobReading parkedJobReading(std::int32_t jobPid, std::string_view jobSessionID,
                                  const std::vector<RegistryEntry>& registry, const ProcessFacts& facts) {
    for (const RegistryEntry& entry : registry) {
        if (entry.pid != jobPid || entry.sessionID != jobSessionID)
            continue;
        if (!entry.jobID)
            return {ParkedJobReading::Kind::notParked};
        if (auto parent = parkedJobParent(*entry.jobID, jobPid, entry.startedAt, registry, facts))
            return {ParkedJobReading::Kind::parked, entry.jobID, std::move(*parent)};
        return {ParkedJobReading::Kind::notParked};
    }
    return {ParkedJobReading::Kind::unregistered};
}

} // namespace vidav::ClaudeChildLink
