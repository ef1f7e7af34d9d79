#include "Vidav/Card/CardPresenter.h"

#include "Vidav/Card/AskRowCaption.h"
#include "Vidav/Card/SessionCardStrip.h"
#include "Vidav/Card/TerminalFolderDoor.h"
#include "Vidav/Card/VirareFolderDoor.h"
#include "ZovirOrez/Claudechat/VirareCardChips.h"
#include "ZovirOrez/Claudechat/VirareCloudTask.h"
#include "ZovirOrez/SessionList/PanelGrouping.h"
#include "ZovirOrez/SessionList/SessionRest.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Theme/VidavTheme.h"
#include "ZovirOrez/Transcripts/TranscriptNoise.h"

#include <algorithm>
#include <array>

namespace vidav {

namespace {

bool isWorkingStatus(AgentActivity status) {
    return status == AgentActivity::working || status == AgentActivity::workingBackground;
}

bool isLiveStatus(AgentActivity status) {
    return isWorkingStatus(status) || status == AgentActivity::needsInput;
}

/// The last `count` characters of `text`, or all of it when shorter.
std::string lastCharacters(std::string_view text, std::size_t count) {
    const std::size_t total = characterCount(text).value_or(text.size());
    if (total <= count)
        return std::string(text);
    const std::string head = prefixCharacters(text, total - count).value_or("");
    return std::string(text.substr(head.size()));
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    return prefixCharacters(text, count).value_or(std::string(text.substr(0, std::min(count, text.size()))));
}

std::string withoutDashes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (c != '-')
            out += c;
    return out;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return text;
}

CardFrame presentFrame(const SessionSnapshot& session, const CardInputs& inputs,
                       const CardSettings& settings) {
    CardFrame frame;
    const bool waiting = session.status == AgentActivity::needsInput;
    frame.askRow = waiting && !inputs.isCompletion;
    frame.virare = session.source == "virare";
    frame.raised = !frame.askRow;
    frame.paddingHorizontal = frame.askRow ? 14 : 13;
    frame.paddingTop = frame.paddingBottom = frame.askRow ? 6 : 8;
    frame.outerHorizontal = frame.askRow ? 0 : 6;
    if (inputs.isPinned) {
        frame.edge = session.holdsUnseenFailure() ? VidavTheme::alert : VidavTheme::needsYou;
        frame.edgeOpacity = 0.55;
    } else {
        frame.edge = VidavTheme::cardEdge;
        frame.edgeOpacity = 1;
    }
    frame.stageColumnWidth = frame.virare ? 96 : 64;
    frame.stageWidth = frame.virare ? 96 : 56;
    frame.stageHeight = 50;
    frame.mascotSize = frame.virare ? 34 : 38;
    if (!frame.virare && settings.stageNiche)
        frame.nicheFill = waiting ? VidavTheme::wellWarm : VidavTheme::wellFill;
    frame.footLightOpacity = waiting ? 0.42 : 0.16;
    return frame;
}

CardIdentity presentIdentity(const SessionSnapshot& session, const CardInputs& inputs,
                             const CardSettings& settings, bool askRow, bool eligible,
                             const PanelStrings& strings, const CardText& text) {
    CardIdentity identity;
    identity.askRowForm = askRow;
    identity.title = session.resolvedCardTitle(inputs.herdrPaneName).title;
    identity.projectColor = CardPresenter::statusNameColor(session);
    identity.active = isLiveStatus(session.status);
    identity.restRingInk = session.limitStall ? VidavTheme::atLimit : VidavTheme::textTertiary;
    identity.disclosure = eligible;

    const bool draws = CardPresenter::drawsStateWord(session, inputs.isSealed);
    const std::string parkedWord = text("term_parked", {});
    identity.titleSpoken = identity.title;
    if (!draws && session.parked)
        identity.titleSpoken += ", " + parkedWord;

    std::optional<PanelTerm> word;
    if (inputs.isSealed)
        word = PanelTerm::done;
    else if (session.claudeAgentListSuppressesStateWord())
        word = std::nullopt;
    else if (isWorkingStatus(session.status))
        word = PanelTerm::working;
    else if (session.status == AgentActivity::needsInput)
        word = std::nullopt;
    else if (session.limitStall)
        word = PanelTerm::atLimit;
    else if (inputs.isPending)
        word = PanelTerm::pending;
    else
        word = PanelTerm::idle;
    identity.stateWord = word;
    if (word) {
        identity.stateWordText = strings.filterChipLabel(*word);
        identity.stateWordSpoken = identity.stateWordText;
        if (session.parked)
            identity.stateWordSpoken += ", " + parkedWord;
        switch (*word) {
        case PanelTerm::done:
            identity.stateWordColor = VidavTheme::done;
            break;
        case PanelTerm::working:
            identity.stateWordColor = VidavTheme::working;
            break;
        case PanelTerm::atLimit:
            identity.stateWordColor = VidavTheme::atLimit;
            break;
        case PanelTerm::pending:
            identity.stateWordColor = VidavTheme::pending;
            break;
        default:
            identity.stateWordColor = VidavTheme::idle;
            break;
        }
    }
    identity.priorityMarkBeforeWord = session.parked && draws;

    if (settings.showDeveloperDetails && session.gitBranch)
        identity.gitBranch = *session.gitBranch + (session.gitIsWorktree ? " \u29c9" : "");
    const bool labelled =
        session.source == "virare" ? session.virareAuditDriven : settings.showDeveloperDetails;
    if (labelled) {
        identity.shortId =
            std::string("#") + CardPresenter::shortSessionId(session.displaySessionId(inputs.sessionId));
        if (const auto label = session.sessionLabel())
            identity.sessionLabel = std::string("#") + *label;
    }

    std::optional<std::string> slug;
    if (inputs.workspaceLabel)
        slug = strippedWorkspaceLabel(*inputs.workspaceLabel);
    identity.slug = slug.value_or(identity.title);
    identity.swatch = VidavTheme::workspaceHue(identity.slug);
    identity.slugSpoken = AskRowCaption::spoken(slug, identity.title);
    if (session.parked)
        identity.slugSpoken += ", " + parkedWord;
    identity.askSessionName = AskRowCaption::sessionName(slug, identity.title);
    return identity;
}

CardChip tagChip(CardChip::Kind kind, std::string text, ThemeColor color, double fillOpacity = 0.12) {
    CardChip chip;
    chip.kind = kind;
    chip.text = std::move(text);
    chip.color = color;
    chip.fillOpacity = fillOpacity;
    return chip;
}

std::optional<CardChip> modelChip(const SessionSnapshot& session, const PanelStrings& strings) {
    if (session.source == "virare" || !session.model)
        return std::nullopt;
    const std::string name = session.shortModelName().value_or(*session.model);
    CardChip chip = tagChip(CardChip::Kind::model, upper(name), VidavTheme::white.withAlpha(0.7), 0);
    if (session.source == "claude") {
        chip.color = VidavTheme::modelTier(name).value_or(VidavTheme::sourceBrand);
        chip.sunburst = true;
    } else {
        chip.brandSource = session.source;
    }
    chip.spokenLabel = strings.modelSpoken(name);
    chip.semibold = true;
    return chip;
}

CardChip clockChip(const SessionSnapshot& session, const CardInputs& inputs, TimePoint now,
                   const PanelStrings& strings) {
    const bool presence = session.showsVirarePresenceChip();
    TimePoint reference = session.enteredBucketAt;
    if (presence)
        reference = session.startTime;
    else if (session.isTombstone && session.failure)
        reference = session.failure->occurredAt;
    CardChip chip = tagChip(CardChip::Kind::clock, SessionRest::elapsedLabel(reference, now),
                            VidavTheme::textSecondary, 0);
    chip.tabular = true;
    chip.spokenLabel = SessionRest::timeInBucketLabel(session, now, strings, reference);
    chip.tooltip = presence ? strings.virareUptimeTooltip(SessionRest::elapsedLabel(session.startTime, now))
                            : SessionRest::sessionAgeTooltip(session, now, strings, reference);
    if (session.status == AgentActivity::needsInput) {
        if (inputs.isCompletion)
            chip.color = session.holdsUnseenFailure() ? VidavTheme::alert : VidavTheme::needsYou;
        else
            chip.color = session.holdsUnseenFailure() ? VidavTheme::alertOnPlate : VidavTheme::needsYou;
    }
    return chip;
}

std::vector<CardChip> presentMetaRun(const SessionSnapshot& session, const CardInputs& inputs,
                                     const CardSettings& settings, TimePoint now,
                                     const PanelStrings& strings) {
    std::vector<CardChip> run;
    const bool virare = session.source == "virare";
    const bool modelSwitch = virare
                                 ? VirareCardChips::shows(settings.virareCardFollowsAppearance,
                                                          settings.showModelTag, settings.virareShowModelTag)
                                 : settings.showModelTag;
    const bool timeSwitch = virare ? VirareCardChips::shows(settings.virareCardFollowsAppearance,
                                                            settings.showTimeTag, settings.virareShowTimeTag)
                                   : settings.showTimeTag;

    if (session.parked && !CardPresenter::drawsStateWord(session, inputs.isSealed))
        run.push_back(tagChip(CardChip::Kind::priorityMark, "!", VidavTheme::parked, 0));
    if (session.showsVirarePresenceChip()) {
        CardChip chip = tagChip(CardChip::Kind::virarePresence, strings.virareActiveChipLabel(),
                                VidavTheme::textSecondary);
        chip.spokenLabel = strings.virareActiveSpoken();
        run.push_back(chip);
    }
    if (virare && session.virareAuditDriven && modelSwitch) {
        const std::optional<std::string> name =
            session.shortModelName() ? session.shortModelName() : session.model;
        if (!name) {
            run.push_back(tagChip(CardChip::Kind::modelGap, "", VidavTheme::white, 0));
        } else {
            CardChip chip = tagChip(CardChip::Kind::virareModel, upper(*name),
                                    VidavTheme::modelTier(*name).value_or(VidavTheme::sourceBrand), 0);
            chip.sunburst = true;
            chip.spokenLabel = strings.virareModelSpoken(*name);
            chip.semibold = true;
            run.push_back(chip);
        }
    }
    if (!session.claudeAgentListOnly && session.status != AgentActivity::needsInput && modelSwitch)
        if (auto chip = modelChip(session, strings))
            run.push_back(*chip);
    if (inputs.isCompletion && virare && session.virareAuditDriven &&
        session.status == AgentActivity::needsInput) {
        const ThemeColor ink = session.holdsUnseenFailure() ? VidavTheme::alert : VidavTheme::needsYou;
        if (session.virareQuestionHeader) {
            CardChip chip = tagChip(CardChip::Kind::virareWaiting, *session.virareQuestionHeader, ink);
            chip.systemImage = "questionmark";
            chip.spokenLabel = strings.virareQuestionSpoken(*session.virareQuestionHeader);
            chip.maxWidth = 140;
            run.push_back(chip);
        } else if (session.virarePendingToolName) {
            CardChip chip = tagChip(CardChip::Kind::virareWaiting, *session.virarePendingToolName, ink);
            chip.spokenLabel = strings.virareToolSpoken(*session.virarePendingToolName);
            chip.elideMiddle = true;
            chip.maxWidth = 140;
            run.push_back(chip);
        }
    }
    if (const auto host = session.remoteDisplayName())
        run.push_back(tagChip(CardChip::Kind::remoteHost, "@" + *host, VidavTheme::remoteHost));
    if (session.interrupted)
        run.push_back(tagChip(CardChip::Kind::interrupted, "INT", VidavTheme::needsYou));
    if (session.isYoloMode == true)
        run.push_back(tagChip(CardChip::Kind::yolo, "YOLO", VidavTheme::alert));
    if (!session.claudeAgentListOnly && timeSwitch)
        run.push_back(clockChip(session, inputs, now, strings));
    CardChip badge;
    badge.kind = CardChip::Kind::terminalBadge;
    badge.color = VidavTheme::remoteTerminal;
    run.push_back(badge);
    return run;
}

bool hasAskHeadline(const SessionSnapshot& session) {
    if (session.virareQuestionHeader || session.codexQuestionHeader || session.virarePendingToolName ||
        session.lastUserPrompt)
        return true;
    return std::any_of(session.recentMessages.begin(), session.recentMessages.end(),
                       [](const ChatMessage& message) { return !message.isUser; });
}

std::vector<CardRow> presentRows(const SessionSnapshot& session, const CardInputs& inputs) {
    std::vector<CardRow> rows;
    const bool waiting = session.status == AgentActivity::needsInput;
    const bool virare = session.source == "virare";
    if (session.claudeAgentListOnly)
        rows.push_back(CardRow::agentListCaption);
    if (inputs.childTaskLine)
        rows.push_back(CardRow::childTaskLine);
    if (virare)
        rows.push_back(CardRow::virareFolderRow);
    if (session.isWaitingOnPermission() && inputs.inPermissionQueue)
        rows.push_back(CardRow::permissionBlock);
    if (session.isWaitingOnQuestion() && session.cursorPendingQuestion)
        rows.push_back(CardRow::cursorQuestionBlock);
    if (session.failure)
        rows.push_back(CardRow::failureLine);
    if (inputs.hasJumpFailure)
        rows.push_back(CardRow::jumpFailureBanner);
    if (!session.claudeAgentListOnly && waiting && (!virare || !inputs.isCompletion) && !session.failure &&
        hasAskHeadline(session))
        rows.push_back(CardRow::askHeadline);
    if (session.isWaitingOnQuestion() && session.codexQuestionHeader && !inputs.codexQuestionAnsweredInPanel)
        rows.push_back(CardRow::codexAnswerHint);
    if (inputs.chatAppAnswerHint)
        rows.push_back(CardRow::chatAppAnswerHint);
    if (!waiting && session.lastUserPrompt && session.recentMessages.empty())
        rows.push_back(CardRow::lastPrompt);
    if (!session.claudeAgentListOnly && !virare && !waiting &&
        (isWorkingStatus(session.status) || !session.recentMessages.empty()))
        rows.push_back(CardRow::conversationLines);
    if (session.serverWait && session.serverWait->sentence && !session.failure && !session.limitStall &&
        !waiting)
        rows.push_back(CardRow::serverWaitLine);
    if (session.limitStall && !session.failure && !waiting)
        rows.push_back(CardRow::limitStallLine);
    return rows;
}

CardConversationLines presentConversation(const SessionSnapshot& session, const CardSettings& settings) {
    CardConversationLines lines;
    const auto& messages = session.recentMessages;
    // Machine-made lines (the placeholder a Stop without a reply leaves, injected context) are skipped, as
    // the conversation well skips them.
    const auto latest = [&](auto&& keep) -> std::optional<ChatMessage> {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (!TranscriptNoise::isMechanical(it->text) && keep(*it))
                return *it;
        return std::nullopt;
    };
    const auto any = [](const ChatMessage&) { return true; };
    const auto user = [](const ChatMessage& message) { return message.isUser; };
    const auto agent = [](const ChatMessage& message) { return !message.isUser; };
    if (session.limitStall)
        lines.message = latest(user);
    else if (isWorkingStatus(session.status))
        lines.message = latest(user) ? latest(user) : latest(any);
    else
        lines.message = latest(agent) ? latest(agent) : latest(any);
    if (isWorkingStatus(session.status)) {
        if (session.currentTool)
            lines.activity = session.toolDescription.value_or(*session.currentTool);
        else
            lines.thinking = true;
    }
    if (settings.aiMessageLines >= 1)
        lines.aiLineLimit = settings.aiMessageLines;
    return lines;
}

template <typename T, typename Key> std::vector<T> sortedByStart(std::vector<T> items, Key key) {
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
    return items;
}

CardStripCellView subagentCellView(const SubagentState& subagent) {
    return {"sub:" + subagent.agentId, false, isLiveStatus(subagent.status),
            CardPresenter::subagentTooltipText(subagent)};
}

CardStripCellView backgroundCellView(const BackgroundTask& task, const SessionSnapshot& session,
                                     TimePoint now) {
    std::string tooltip = task.description;
    if (tooltip.empty())
        tooltip = SessionRest::backgroundBadgeLabel(session, now).value_or("");
    return {"bg:" + task.toolUseId, true, false, tooltip};
}

void presentStrips(CardPresentation& card, const SessionSnapshot& session, const CardSettings& settings,
                   TimePoint now, const CardText& text) {
    const bool waiting = session.status == AgentActivity::needsInput;
    const bool virare = session.source == "virare";
    std::vector<SubagentState> subagents;
    if (!waiting)
        for (const auto& [id, subagent] : session.subagents)
            subagents.push_back(subagent);
    subagents = sortedByStart(std::move(subagents), [](const SubagentState& s) { return s.startTime; });
    const auto tasks = sortedByStart(waiting ? std::vector<BackgroundTask>{} : session.backgroundTasks,
                                     [](const BackgroundTask& t) { return t.startedAt; });

    if (!virare && settings.subDotsUnderCreature && settings.showSubagentsBox && !waiting &&
        (!session.subagents.empty() || !session.backgroundTasks.empty())) {
        std::vector<SessionCard::StripCell> subCells;
        for (std::size_t i = 0; i < subagents.size() && i < 4; ++i)
            subCells.push_back({subagents[i]});
        std::vector<SessionCard::StripCell> bgCells;
        for (std::size_t i = 0; i < tasks.size() && i < 4; ++i)
            bgCells.push_back({tasks[i]});
        for (const auto* group : {&subCells, &bgCells})
            for (const auto& row : SessionCard::wrapped(*group)) {
                std::vector<CardStripCellView> views;
                for (const auto& cell : row) {
                    if (const auto* subagent = std::get_if<SubagentState>(&cell.payload))
                        views.push_back(subagentCellView(*subagent));
                    else
                        views.push_back(
                            backgroundCellView(std::get<BackgroundTask>(cell.payload), session, now));
                }
                card.dotStrip.push_back(std::move(views));
            }
    }

    if (virare || !settings.showSubagentsBox || !SessionCard::subagentRailMounts(session))
        return;
    card.rows.push_back(CardRow::subagentRow);
    if (!settings.subDotsUnderCreature) {
        for (std::size_t i = 0; i < subagents.size() && i < 8; ++i)
            card.subagentRowCells.push_back(subagentCellView(subagents[i]));
        for (std::size_t i = 0; i < tasks.size() && i < 8; ++i)
            card.subagentRowCells.push_back(backgroundCellView(tasks[i], session, now));
    }
    const int live = static_cast<int>(std::count_if(subagents.begin(), subagents.end(),
                                                    [](const auto& s) { return isLiveStatus(s.status); }));
    card.subrailLines =
        CardPresenter::subrailLabel(static_cast<int>(subagents.size()), live, static_cast<int>(tasks.size()),
                                    session.stoppedSubagentCount(), text);
}

} // namespace

CardSettings CardSettings::read(const SettingsBackend& store) {
    CardSettings settings;
    const auto flag = [&](const char* key, bool& into) {
        if (const auto value = store.boolean(key))
            into = *value;
    };
    settings.contentFontSize = static_cast<int>(store.integer("contentFontSize").value_or(11));
    settings.aiMessageLines = static_cast<int>(store.integer("aiMessageLines").value_or(1));
    flag("showModelTag", settings.showModelTag);
    flag("showTimeTag", settings.showTimeTag);
    flag("virareCardFollowsAppearance", settings.virareCardFollowsAppearance);
    flag("virareShowModelTag", settings.virareShowModelTag);
    flag("virareShowTimeTag", settings.virareShowTimeTag);
    flag("showDeveloperDetails", settings.showDeveloperDetails);
    flag("showSubagentsBox", settings.showSubagentsBox);
    flag("subDotsUnderCreature", settings.subDotsUnderCreature);
    flag("stageNiche", settings.stageNiche);
    settings.mascotSpeed = static_cast<int>(store.integer("mascotSpeed").value_or(100));
    flag("showAccountTag", settings.showAccountTag);
    flag("conversationWellEnabled", settings.conversationWellEnabled);
    flag("conversationWellOnAskRows", settings.conversationWellOnAskRows);
    flag("conversationWellHover", settings.conversationWellHover);
    settings.conversationWellHeight = store.number("conversationWellHeight").value_or(140);
    return settings;
}

std::string_view cardRowName(CardRow row) {
    static constexpr std::array<std::string_view, 15> names{
        "agentListCaption", "childTaskLine",     "virareFolderRow", "permissionBlock", "cursorQuestionBlock",
        "failureLine",      "jumpFailureBanner", "askHeadline",     "codexAnswerHint", "chatAppAnswerHint",
        "lastPrompt",       "conversationLines", "serverWaitLine",  "limitStallLine",  "subagentRow"};
    return names[static_cast<std::size_t>(row)];
}

namespace CardPresenter {

ThemeColor statusNameColor(const SessionSnapshot& session) {
    if (session.holdsUnseenFailure())
        return VidavTheme::alert;
    switch (session.status) {
    case AgentActivity::working:
    case AgentActivity::workingBackground:
        return VidavTheme::working;
    case AgentActivity::needsInput:
        return VidavTheme::needsYou;
    default:
        return session.interrupted ? VidavTheme::alert : VidavTheme::white;
    }
}

bool drawsStateWord(const SessionSnapshot& session, bool isSealed) {
    if (isSealed)
        return true;
    return !session.claudeAgentListSuppressesStateWord() && session.status != AgentActivity::needsInput;
}

bool conversationPreviewEligible(const SessionSnapshot& session, const CardInputs& inputs,
                                 const CardSettings& settings) {
    const bool askRow = session.status == AgentActivity::needsInput && !inputs.isCompletion;
    if (session.claudeAgentListOnly || !settings.conversationWellEnabled || session.source == "virare" ||
        inputs.isCompletion || (askRow && !settings.conversationWellOnAskRows))
        return false;
    return std::any_of(
        session.recentMessages.begin(), session.recentMessages.end(),
        [](const ChatMessage& message) { return !TranscriptNoise::isMechanical(message.text); });
}

std::string shortSessionId(std::string_view id) {
    if (VirareCloudTask::isCardId(id))
        return lastCharacters(id, 4);
    if (id.starts_with("virare:")) {
        const std::string rest = withoutDashes(id.substr(7));
        if (characterCount(rest).value_or(rest.size()) >= 8)
            return firstCharacters(rest, 4);
    }
    const std::string plain = withoutDashes(id);
    if (characterCount(plain).value_or(plain.size()) >= 8)
        return lastCharacters(plain, 4);
    return firstCharacters(id, 4);
}

std::vector<std::string> subrailLabel(int count, int live, int background, int stopped,
                                      const CardText& text) {
    std::vector<std::string> lines;
    const std::string stoppedText = stopped == 1 ? text("subrail_stopped_one", {})
                                                 : text("subrail_stopped_many", {std::to_string(stopped)});
    if (count >= 1) {
        const int total = count + stopped;
        const int completed = count - live;
        std::string line = total == 1
                               ? text("subrail_one", {std::to_string(completed)})
                               : text("subrail_many", {std::to_string(total), std::to_string(completed)});
        if (stopped >= 1)
            line += " \u00b7 " + stoppedText;
        lines.push_back(line);
    } else if (stopped >= 1) {
        lines.push_back(stoppedText);
    }
    if (background >= 1)
        lines.push_back(background == 1 ? text("background_tasks_one", {})
                                        : text("background_tasks_many", {std::to_string(background)}));
    return lines;
}

std::string subagentTooltipText(const SubagentState& subagent) {
    std::string head = subagent.agentType.empty() ? std::string("Subagent") : subagent.agentType;
    if (!subagent.currentTool || subagent.currentTool->empty())
        return head;
    std::string detail = *subagent.currentTool;
    if (subagent.toolDescription && !subagent.toolDescription->empty())
        detail += " " + *subagent.toolDescription;
    return head + " \u2014 " + detail;
}

CardPresentation present(const SessionSnapshot& session, const CardInputs& inputs,
                         const CardSettings& settings, TimePoint now, const PanelStrings& strings,
                         const CardText& text) {
    CardPresentation card;
    const bool waiting = session.status == AgentActivity::needsInput;
    card.source = session.source;
    card.frame = presentFrame(session, inputs, settings);
    card.conversationEligible = conversationPreviewEligible(session, inputs, settings);
    card.conversationOpen = card.conversationEligible && inputs.wellOpen;
    card.identity = presentIdentity(session, inputs, settings, card.frame.askRow, card.conversationEligible,
                                    strings, text);
    card.metaRun = presentMetaRun(session, inputs, settings, now, strings);

    card.controls.onTitleRow = waiting;
    card.controls.dismissSeat = waiting;
    card.controls.priorityAndPin = !card.frame.askRow;
    card.controls.pinReserved = !inputs.pinKey;
    card.controls.pinned = inputs.isPinned;
    card.controls.parked = session.parked;
    card.controls.spacing = waiting ? 0 : 6;

    card.rows = presentRows(session, inputs);
    if (session.source == "virare" && !waiting)
        card.virareFolderDoor = VirareFolderDoor::destination(session.virareFolderPaths);
    if (session.lastUserPrompt)
        card.lastPrompt = *session.lastUserPrompt;
    card.conversation = presentConversation(session, settings);
    card.badgeRemote = session.isRemote();
    card.badgeTerminalName = session.terminalName().value_or("");
    card.badgeBundleId = session.termBundleId.value_or("");
    presentStrips(card, session, settings, now, text);

    card.rail = !waiting;
    card.trailingReserve = waiting ? 0 : 70;
    card.tickSeatEmpty = session.exitSealed || inputs.sessionId == "virare:vm";
    if (!waiting && TerminalFolderDoor::isShown(session))
        card.folderDoorCwd = *session.cwd;

    const bool atLimit = session.limitStall && !session.failure && !waiting;
    card.accountWords = inputs.accountWords;
    card.accountSlot = AccountTag::slot(settings.showAccountTag, inputs.accountWords.has_value(),
                                        card.conversationOpen, atLimit);
    if (inputs.accountWords)
        card.accountSpoken = text("account_tag_a11y", {inputs.accountWords->line()});

    card.buttonTrait = inputs.canJump;
    const auto action = [&](const char* key) { card.accessibilityActions.push_back({key, text(key, {})}); };
    if (inputs.canJump)
        action("jump_to_terminal");
    if (!waiting)
        action("archive_session_menu");
    action(session.parked ? "unpark_session_menu" : "park_session_menu");
    if (inputs.pinKey)
        action(inputs.isPinned ? "menu_unpin" : "menu_pin");
    return card;
}

} // namespace CardPresenter

} // namespace vidav
