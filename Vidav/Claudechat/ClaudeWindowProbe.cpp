#include "Vidav/Claudechat/ClaudeWindowProbe.h"

#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Support/UUID.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

namespace vidav {

namespace {

constexpr std::string_view manualAccessibility = "AXManualAccessibility";
constexpr std::string_view searchName = "AXUIElementsForSearchPredicate";
constexpr std::string_view countName = "AXUIElementCountForSearchPredicate";
constexpr std::array<std::string_view, 3> structuralNames{"AXRole", "AXDOMIdentifier", "AXDOMClassList"};
/// The buttons one backward search returns at most, nearest the document's end first.
constexpr int buttonSearchLimit = 32;
/// The error codes of an attribute that is simply missing: no value, attribute unsupported.
constexpr int noValueError = -25212;
constexpr int unsupportedError = -25205;

std::optional<std::string> textOf(const ClaudeAXValue& value) {
    if (value.kind != ClaudeAXValue::Kind::text)
        return std::nullopt;
    return value.text;
}

std::optional<std::vector<std::string>> textsOf(const ClaudeAXValue& value) {
    if (value.kind != ClaudeAXValue::Kind::list)
        return std::nullopt;
    std::vector<std::string> texts;
    for (const ClaudeAXValue& item : value.list) {
        if (item.kind != ClaudeAXValue::Kind::text)
            return std::nullopt;
        texts.push_back(item.text);
    }
    return texts;
}

bool isStopClassList(const std::optional<std::vector<std::string>>& classes) {
    return classes && classes->size() == 1 && classes->front() == "sr-only";
}

struct AddressParts {
    std::string scheme;
    std::string host;
    std::string_view path;
};

std::optional<AddressParts> partsOf(std::string_view address) {
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    AddressParts parts;
    parts.scheme = lowercased(address.substr(0, colon));
    std::string_view rest = address.substr(colon + 1);
    if (!rest.starts_with("//"))
        return std::nullopt;
    rest.remove_prefix(2);
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (const std::size_t port = authority.find(':'); port != std::string_view::npos)
        authority = authority.substr(0, port);
    parts.host = lowercased(authority);
    parts.path = rest.substr(0, rest.find_first_of("?#"));
    return parts;
}

bool hostIsChatHost(std::string_view host) {
    if (host == claudeChatWebHost)
        return true;
    return host.size() > claudeChatWebHost.size() + 1 && host.ends_with(claudeChatWebHost) &&
           host[host.size() - claudeChatWebHost.size() - 1] == '.';
}

} // namespace

namespace ClaudeWindowAddress {

bool isOnChatHost(std::string_view address) {
    const std::optional<AddressParts> parts = partsOf(address);
    return parts && parts->scheme == "https" && hostIsChatHost(parts->host);
}

std::optional<std::string> conversationId(std::string_view address) {
    if (!isOnChatHost(address))
        return std::nullopt;
    std::vector<std::string_view> pieces;
    for (std::string_view path = partsOf(address)->path; !path.empty();) {
        const std::size_t slash = path.find('/');
        const std::string_view piece = path.substr(0, slash);
        if (!piece.empty())
            pieces.push_back(piece);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    if (pieces.size() < 2 || pieces[0] != "chat" || !isUUIDText(pieces[1]))
        return std::nullopt;
    return lowercased(pieces[1]);
}

} // namespace ClaudeWindowAddress

double ClaudeWindowProbe::steadyUptime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ClaudeWindowProbe::ClaudeWindowProbe(std::shared_ptr<ClaudeWindowAccessibility> ax, Limits limits,
                                     std::shared_ptr<ClaudeWindowOwnershipMemo> ownership, Log log,
                                     Uptime uptime)
    : ax_(std::move(ax)), limits_(limits), ownership_(std::move(ownership)), log_(std::move(log)),
      uptime_(std::move(uptime)) {}

// ---- The tick and the tree switch ----

ClaudeWindowReport ClaudeWindowProbe::tick(const ClaudeWindowGate& gate, TimePoint now) {
    const bool voiceOver = gate.voiceOver;
    if (!gate.claudePid) {
        if (attachedPid_) {
            forgetProcess();
            attachedPid_.reset();
        }
        return letGo(voiceOver);
    }
    const std::int32_t pid = *gate.claudePid;
    if (attachedPid_ != pid) {
        forgetProcess();
        attachedPid_ = pid;
    }
    if (!gate.holds())
        return letGo(voiceOver);
    if (tripped_)
        return ClaudeWindowReport::disabled();
    if (voiceOver && weSetManualAccessibility_) {
        // The assistive technology needs the tree on; we no longer owe switching it off.
        weSetManualAccessibility_ = false;
        if (ownership_->ownedPid() == pid)
            ownership_->setOwnedPid(std::nullopt);
        log_("claude window: voiceover on, the tree is left on");
    }
    if (!isAttached_)
        attach(pid, voiceOver, now);
    if (warmUntil_) {
        if (now < *warmUntil_)
            return ClaudeWindowReport::warming();
        warmUntil_.reset();
    }
    return observe(now, voiceOver);
}

ClaudeWindowReport ClaudeWindowProbe::letGo(bool voiceOver) {
    detach(voiceOver);
    rearm();
    return ClaudeWindowReport::closed();
}

void ClaudeWindowProbe::rearm() {
    if (!tripped_)
        return;
    tripped_.reset();
    trippedConversation_.reset();
    log_("claude window: fail-safe re-armed");
}

void ClaudeWindowProbe::dropAttachment() {
    isAttached_ = false;
    weSetManualAccessibility_ = false;
    warmUntil_.reset();
    windowStates_.clear();
    unresolvedStreak_ = 0;
    app_.reset();
}

void ClaudeWindowProbe::forgetProcess() {
    // The old process is gone or no longer the one watched: its tree switch is not touched.
    if (attachedPid_ && ownership_->ownedPid() == attachedPid_)
        ownership_->setOwnedPid(std::nullopt);
    dropAttachment();
    tripped_.reset();
    trippedConversation_.reset();
}

void ClaudeWindowProbe::attach(std::int32_t pid, bool voiceOver, TimePoint now) {
    app_ = ax_->applicationElement(pid);
    isAttached_ = true;
    if (voiceOver) {
        // The tree is the assistive technology's.
        if (ownership_->ownedPid() == pid)
            ownership_->setOwnedPid(std::nullopt);
        return;
    }
    std::optional<bool> treeOn;
    for (int attempt = 0; attempt < limits_.writeAttempts && !treeOn; ++attempt) {
        const std::optional<ClaudeAXValue> value =
            guardedRead(manualAccessibility, *app_, limits_.writeTimeout);
        if (value && value->kind == ClaudeAXValue::Kind::boolean)
            treeOn = value->flag;
    }
    if (!treeOn) {
        log_("claude window: tree state unreadable, read only");
        return;
    }
    if (!*treeOn) {
        // Remembered before the write, so a crash right after it still lets a later run switch it off.
        ownership_->setOwnedPid(pid);
        const bool written = writeTree(true);
        weSetManualAccessibility_ = true;
        warmUntil_ =
            now + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(limits_.warmUp));
        log_(written ? "claude window: tree requested" : "claude window: tree request failed");
        return;
    }
    if (ownership_->ownedPid() == pid) {
        weSetManualAccessibility_ = true;
        log_("claude window: tree left on by an earlier run, taken back");
    }
    // Otherwise someone else switched it on and keeps it.
}

bool ClaudeWindowProbe::writeTree(bool on) {
    for (int attempt = 0; attempt < limits_.writeAttempts; ++attempt) {
        if (!ClaudeWindowAllowLists::mayWrite(manualAccessibility)) {
            refuse();
            continue;
        }
        ++axCalls_;
        if (ax_->setValue(on, manualAccessibility, *app_, limits_.writeTimeout))
            return true;
    }
    return false;
}

void ClaudeWindowProbe::detach(bool voiceOver) {
    if (!isAttached_)
        return;
    if (weSetManualAccessibility_ && app_) {
        if (voiceOver) {
            if (attachedPid_ && ownership_->ownedPid() == attachedPid_)
                ownership_->setOwnedPid(std::nullopt);
        } else if (limits_.writeAttempts == 0) {
            log_("claude window: tree release failed");
        } else if (writeTree(false)) {
            if (ownership_->ownedPid() == attachedPid_)
                ownership_->setOwnedPid(std::nullopt);
            log_("claude window: tree released");
        } else {
            // The memo stays, so a later run that finds the tree on for this process takes it back.
            log_("claude window: tree release failed");
        }
    }
    dropAttachment();
}

// ---- One poll over all windows ----

ClaudeWindowReport ClaudeWindowProbe::observe(TimePoint now, bool voiceOver) {
    if (!app_)
        return ClaudeWindowReport::closed();
    deadline_ = uptime_() + limits_.pollBudget;
    std::vector<ClaudeAXElement> windows;
    if (const std::optional<ClaudeAXValue> listed = guardedRead("AXWindows", *app_);
        listed && listed->kind == ClaudeAXValue::Kind::list)
        for (const ClaudeAXValue& item : listed->list)
            if (item.kind == ClaudeAXValue::Kind::element)
                windows.push_back(item.element);

    std::vector<WindowState> kept;
    std::vector<ClaudeWindowReading> readings;
    bool resolved = false;
    for (const ClaudeAXElement& window : windows) {
        WindowState state{.element = window};
        if (const auto known = std::ranges::find(windowStates_, window, &WindowState::element);
            known != windowStates_.end())
            state = std::move(*known);
        const bool pastBefore = pastDeadline();
        const std::optional<ClaudeWindowReading> reading = pastBefore ? std::nullopt : read(state);
        if (!reading) {
            if (state.last && state.last->streaming) {
                ClaudeWindowReadFailure kind = ClaudeWindowReadFailure::overBudget;
                if (!pastBefore) {
                    kind = state.failure.value_or(ClaudeWindowReadFailure::noArea);
                    // The area search gives up at the deadline: a missing area then is a poll out of time.
                    if (kind == ClaudeWindowReadFailure::noArea && pastDeadline())
                        kind = ClaudeWindowReadFailure::overBudget;
                }
                ++state.answerReadFailures[kind];
            }
            ++state.failedTicks;
            state.stopOnLastRead = false;
            if (state.failedTicks <= limits_.heldTicks && state.last) {
                readings.push_back(*state.last);
            } else {
                if (state.failedTicks > limits_.heldTicks && state.last && state.last->streaming &&
                    !state.answerReadFailures.empty()) {
                    std::string line("claude window: an answer's reading was lost after failed reads (");
                    bool first = true;
                    for (const ClaudeWindowReadFailure kind : allClaudeWindowReadFailures) {
                        const auto counted = state.answerReadFailures.find(kind);
                        if (counted == state.answerReadFailures.end())
                            continue;
                        if (!first)
                            line.append(", ");
                        first = false;
                        line.append(rawValue(kind)).append(" ").append(std::to_string(counted->second));
                    }
                    line.append("); its card rests calmly");
                    log_(line);
                }
                state.answerReadFailures.clear();
                state.last.reset();
                state.firingSince.reset();
                state.readsSinceStopButton.reset();
                state.firingBanked = 0;
            }
            kept.push_back(std::move(state));
            continue;
        }

        const ClaudeWindowReading& fresh = *reading;
        const bool same =
            fresh.conversationId && state.last && state.last->conversationId == fresh.conversationId;
        const bool waiting = fresh.awaitingPermission && !state.waitKept;
        // The firing clock: how long this conversation has been answering without a fresh permission card.
        const auto clearClock = [&] {
            state.firingSince.reset();
            state.firingBanked = 0;
        };
        if (!fresh.conversationId || !(fresh.streaming || (fresh.awaitingPermission && state.waitKept))) {
            clearClock();
        } else if (!same) {
            clearClock();
            if (!waiting)
                state.firingSince = now;
        } else if (waiting) {
            if (state.firingSince)
                state.firingBanked += std::chrono::duration<double>(now - *state.firingSince).count();
            state.firingSince.reset();
        } else if (!state.firingSince) {
            state.firingSince = now;
        }
        // The quiet hold: an answer ends only after `quietPollsToEnd` reads without its stop.
        bool streaming = fresh.streaming;
        if (!fresh.streaming && same && state.last->streaming) {
            ++state.quietPolls;
            if (state.quietPolls < limits_.quietPollsToEnd) {
                streaming = true;
            } else {
                state.quietPolls = 0;
                streaming = false;
            }
        } else {
            state.quietPolls = 0;
        }
        state.last = ClaudeWindowReading{fresh.conversationId, streaming, fresh.awaitingPermission};
        state.failedTicks = 0;
        state.answerReadFailures.clear();
        readings.push_back(*state.last);
        resolved = true;
        kept.push_back(std::move(state));
    }
    windowStates_ = std::move(kept);
    if (!windows.empty())
        unresolvedStreak_ = resolved ? 0 : unresolvedStreak_ + 1;

    for (const WindowState& state : windowStates_) {
        double firing = state.firingBanked;
        if (state.firingSince)
            firing += std::chrono::duration<double>(now - *state.firingSince).count();
        if (firing > limits_.continuousFiring) {
            trippedConversation_ = state.last ? state.last->conversationId : std::nullopt;
            return trip(Trip::continuousFiring, voiceOver);
        }
    }
    if (unresolvedStreak_ >= limits_.unresolvedTicks)
        return trip(Trip::unresolved, voiceOver);
    deadline_ = std::numeric_limits<double>::infinity();
    return ClaudeWindowReport::observed(std::move(readings));
}

ClaudeWindowReport ClaudeWindowProbe::trip(Trip why, bool voiceOver) {
    tripped_ = why;
    std::string line("claude window: fail-safe, ");
    line.append(rawValue(why)).append("; window observation off until the next chat session");
    log_(line);
    detach(voiceOver);
    deadline_ = std::numeric_limits<double>::infinity();
    return ClaudeWindowReport::disabled();
}

// ---- The reading of one window ----

std::optional<ClaudeWindowReading> ClaudeWindowProbe::read(WindowState& state) {
    state.failure.reset();
    const std::optional<Area> area = claudeArea(state);
    if (!area) {
        state.failure = ClaudeWindowReadFailure::noArea;
        return std::nullopt;
    }
    const std::optional<std::string> id = ClaudeWindowAddress::conversationId(area->address);
    const bool same = id && state.last && state.last->conversationId == id;
    const bool lastStreaming = same && state.last->streaming;
    const bool askName =
        lastStreaming && state.readsSinceStopButton && *state.readsSinceStopButton < limits_.nameHoldPolls;
    const std::optional<Signals> found = signals(area->element, askName);
    if (!found) {
        state.failure = ClaudeWindowReadFailure::noTail;
        state.area.reset();
        return std::nullopt;
    }

    bool streaming = false;
    Tri stopSignal = Tri::no;
    if (found->stopShown == Tri::yes) {
        state.readsSinceStopButton = 0;
        streaming = true;
        stopSignal = Tri::yes;
    } else {
        if (state.readsSinceStopButton)
            state.readsSinceStopButton = std::min(*state.readsSinceStopButton + 1, limits_.nameHoldPolls);
        if (found->labelShown == Tri::yes) {
            streaming = true;
            stopSignal = Tri::yes;
        } else if (found->stopShown == Tri::unknown) {
            state.failure = ClaudeWindowReadFailure::searchFailed;
            state.area.reset();
            return std::nullopt;
        } else if (found->labelShown == Tri::unknown && askName) {
            state.failure = ClaudeWindowReadFailure::nameUncounted;
            return std::nullopt;
        } else if (found->possibleStopUnread && lastStreaming) {
            state.failure = ClaudeWindowReadFailure::stopUnread;
            return std::nullopt;
        } else {
            stopSignal = state.stopOnLastRead ? Tri::yes : found->possibleStopUnread ? Tri::unknown : Tri::no;
        }
    }
    // A permission card counts only while the stop shows now or showed on the previous read.
    const Tri card = found->cardShown ? Tri::yes : found->cardUnknown ? Tri::unknown : Tri::no;
    const Tri waiting = (card == Tri::no || stopSignal == Tri::no)     ? Tri::no
                        : (card == Tri::yes && stopSignal == Tri::yes) ? Tri::yes
                                                                       : Tri::unknown;
    bool awaiting = false;
    if (found->stopShown == Tri::unknown || waiting == Tri::unknown) {
        if (same) {
            awaiting = state.last->awaitingPermission;
            state.waitKept = true;
        } else if (id) {
            state.failure = ClaudeWindowReadFailure::waitUnknown;
            return std::nullopt;
        } else {
            state.waitKept = false;
        }
    } else {
        awaiting = waiting == Tri::yes;
        state.waitKept = false;
    }
    state.stopOnLastRead = streaming;
    return ClaudeWindowReading{id, streaming, awaiting};
}

std::optional<ClaudeWindowProbe::Area> ClaudeWindowProbe::claudeArea(WindowState& state) {
    if (state.area)
        if (std::optional<std::string> address = location(*state.area);
            address && ClaudeWindowAddress::isOnChatHost(*address))
            return Area{*state.area, std::move(*address)};
    state.area.reset();
    for (const ClaudeAXElement& candidate : webAreas(state.element)) {
        std::optional<std::string> address = location(candidate);
        if (!address || !ClaudeWindowAddress::isOnChatHost(*address))
            continue;
        state.area = candidate;
        return Area{candidate, std::move(*address)};
    }
    return std::nullopt;
}

std::optional<std::string> ClaudeWindowProbe::location(const ClaudeAXElement& element) {
    const std::optional<ClaudeAXValue> value = guardedRead("AXURL", element);
    if (!value || (value->kind != ClaudeAXValue::Kind::url && value->kind != ClaudeAXValue::Kind::text))
        return std::nullopt;
    return value->text;
}

std::vector<ClaudeAXElement> ClaudeWindowProbe::webAreas(const ClaudeAXElement& window) {
    std::vector<ClaudeAXElement> found;
    std::vector<ClaudeAXElement> level{window};
    int examined = 0;
    for (int depth = 0; depth < limits_.descentDepth && !level.empty(); ++depth) {
        std::vector<ClaudeAXElement> next;
        for (const ClaudeAXElement& element : level) {
            if (examined >= limits_.descentElements || pastDeadline())
                return found;
            ++examined;
            const std::optional<ClaudeAXValue> role = guardedRead("AXRole", element);
            if (role && textOf(*role) == "AXWebArea") {
                found.push_back(element); // a web area is not descended into
                continue;
            }
            for (const ClaudeAXElement& child : children(element))
                next.push_back(child);
        }
        level = std::move(next);
    }
    return found;
}

std::vector<ClaudeAXElement> ClaudeWindowProbe::children(const ClaudeAXElement& element) {
    const std::optional<ClaudeAXValue> value = guardedRead("AXChildren", element);
    if (!value || value->kind != ClaudeAXValue::Kind::list)
        return {};
    std::vector<ClaudeAXElement> elements;
    for (const ClaudeAXValue& item : value->list) {
        if (item.kind != ClaudeAXValue::Kind::element)
            return {};
        elements.push_back(item.element);
    }
    return elements;
}

std::optional<ClaudeWindowProbe::Signals> ClaudeWindowProbe::signals(const ClaudeAXElement& area,
                                                                     bool askName) {
    if (limits_.tailDepth < 1)
        return std::nullopt;
    ClaudeAXElement tail = area;
    for (int depth = 0; depth < limits_.tailDepth; ++depth) {
        const std::vector<ClaudeAXElement> below = children(tail);
        if (below.empty()) {
            if (depth == 0)
                return std::nullopt;
            break;
        }
        tail = below.back();
    }
    std::optional<std::vector<ClaudeAXElement>> buttons;
    if (guardedQuery(searchName))
        buttons = ax_->searchButtonsBackward(area, tail, buttonSearchLimit);
    if (!buttons) {
        Signals failed;
        failed.labelShown = askName ? stopLabelShown(area) : Tri::unknown;
        return failed;
    }
    const Tri tailIsStop = isStopButton(tail, -1);
    bool stopFound = tailIsStop == Tri::yes;
    bool unread = tailIsStop == Tri::unknown;
    std::set<int> matched;
    int unreadLowRank = 0;
    const int scanned = std::min(static_cast<int>(buttons->size()), buttonSearchLimit);
    for (int rank = 0; rank < scanned; ++rank) {
        if (stopFound && (matched.size() >= 2 || rank > ClaudePermissionMatcher::maxRank))
            break;
        const std::optional<std::vector<ClaudeAXValue>> values =
            guardedReads(structuralNames, (*buttons)[rank]);
        if (!values) {
            unread = true;
            if (rank <= ClaudePermissionMatcher::maxRank)
                ++unreadLowRank;
            continue;
        }
        const std::optional<std::string> role = textOf((*values)[0]);
        const std::optional<std::string> identifier = textOf((*values)[1]);
        const std::optional<std::vector<std::string>> classes = textsOf((*values)[2]);
        if (!stopFound && role == "AXButton" && (!identifier || identifier->empty()) &&
            isStopClassList(classes))
            stopFound = true;
        if (matched.size() < 2)
            if (const std::optional<int> signature =
                    ClaudePermissionMatcher::signature(role, identifier, classes, rank))
                matched.insert(*signature);
    }
    Signals result;
    result.stopShown = stopFound ? Tri::yes : Tri::no;
    result.possibleStopUnread = !stopFound && unread;
    result.cardShown = matched.size() >= 2;
    result.cardUnknown = !result.cardShown && static_cast<int>(matched.size()) + unreadLowRank >= 2;
    result.labelShown = askName && !stopFound ? stopLabelShown(area) : Tri::unknown;
    return result;
}

ClaudeWindowProbe::Tri ClaudeWindowProbe::isStopButton(const ClaudeAXElement& element, int rank) {
    const std::optional<std::vector<ClaudeAXValue>> values = guardedReads(structuralNames, element);
    if (!values)
        return Tri::unknown;
    const std::optional<std::string> role = textOf((*values)[0]);
    const std::optional<std::string> identifier = textOf((*values)[1]);
    const std::optional<std::vector<std::string>> classes = textsOf((*values)[2]);
    if (role != "AXButton" || (identifier && !identifier->empty()) || !classes)
        return Tri::no;
    return isStopClassList(classes) && rank < buttonSearchLimit ? Tri::yes : Tri::no;
}

ClaudeWindowProbe::Tri ClaudeWindowProbe::stopLabelShown(const ClaudeAXElement& area) {
    std::optional<int> first;
    if (guardedQuery(countName))
        first = ax_->countButtons(area, ClaudeStopMatcher::labels[0]);
    if (first && *first > 0) {
        nameCountFailures_ = 0;
        return Tri::yes;
    }
    std::optional<int> second;
    if (guardedQuery(countName))
        second = ax_->countButtons(area, ClaudeStopMatcher::labels[1]);
    if (second && (*second > 0 || first)) {
        nameCountFailures_ = 0;
        return *second > 0 ? Tri::yes : Tri::no;
    }
    if (++nameCountFailures_ == 3)
        log_("claude window: the stop's name could not be counted 3 polls in a row; answer ends rest calmly "
             "until a count runs");
    return Tri::unknown;
}

// ---- Guards ----

void ClaudeWindowProbe::refuse() {
    ++refusals_;
    log_("claude window: refused an attribute outside the allow-list");
}

std::optional<ClaudeAXValue> ClaudeWindowProbe::guardedRead(std::string_view name,
                                                            const ClaudeAXElement& element,
                                                            std::optional<float> timeout) {
    if (!ClaudeWindowAllowLists::mayRead(name)) {
        refuse();
        return std::nullopt;
    }
    ++axCalls_;
    return timeout ? ax_->copyValue(name, element, *timeout) : ax_->copyValue(name, element);
}

std::optional<std::vector<ClaudeAXValue>>
ClaudeWindowProbe::guardedReads(std::span<const std::string_view> names, const ClaudeAXElement& element) {
    for (const std::string_view name : names)
        if (!ClaudeWindowAllowLists::mayRead(name)) {
            refuse();
            return std::nullopt;
        }
    ++axCalls_;
    std::optional<std::vector<ClaudeAXValue>> values = ax_->copyValues(names, element);
    if (!values || values->size() != names.size())
        return std::nullopt;
    for (ClaudeAXValue& value : *values) {
        if (value.kind != ClaudeAXValue::Kind::error)
            continue;
        // A missing attribute is a placeholder; any other error spoils the batch.
        if (value.errorCode != noValueError && value.errorCode != unsupportedError)
            return std::nullopt;
        value = ClaudeAXValue::null();
    }
    return values;
}

bool ClaudeWindowProbe::guardedQuery(std::string_view name) {
    if (!ClaudeWindowAllowLists::mayQuery(name)) {
        refuse();
        return false;
    }
    ++axCalls_;
    return true;
}

} // namespace vidav
