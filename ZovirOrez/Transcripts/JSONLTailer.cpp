#include "ZovirOrez/Transcripts/JSONLTailer.h"

#include "ZovirOrez/Support/JSONCoding.h"

#include <algorithm>

namespace vidav {

bool JSONLTailer::ScanResult::Delta::isEmpty() const {
    return !lastUserPrompt && !lastAssistantMessage && !turnStatus && !hasActivity && !cursorQuestion &&
           !codexQuestion && codexQuestionEvents.empty() && !codexAsyncQuestion && !codexPermissionAsk &&
           !codexPermissionAskState && !codexAsyncAsksCleared && codexAsyncQuestionEvents.empty() &&
           backgroundCompletions.empty() && !tailError && !claudeInterrupt;
}

std::vector<std::string> JSONLTailer::ScanResult::Delta::completedBackgroundTaskIds() const {
    std::vector<std::string> ids;
    ids.reserve(backgroundCompletions.size() * 2);
    for (const BackgroundCompletion& completion : backgroundCompletions) {
        ids.push_back(completion.taskId);
        ids.push_back(completion.toolUseId);
    }
    return ids;
}

JSONLTailer::LineFold::LineFold(std::optional<std::string> codexTurnID, const CodexPermissionAskCarry& carry,
                                std::string fragment, bool skippingLine, std::size_t maxLine)
    : permission_{.reachesPerson = carry.reachesPerson, .pendingAsks = carry.standing},
      fragment_(std::move(fragment)), skipping_(skippingLine), maxLine_(maxLine) {
    if (codexTurnID && !codexTurnID->empty())
        turnID_ = std::move(codexTurnID);
}

void JSONLTailer::LineFold::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t newline = bytes.find('\n');
        scanned_ += newline == std::string_view::npos ? bytes.size() : newline + 1;
        if (newline == std::string_view::npos) {
            if (skipping_)
                return;
            if (bytes.size() > maxLine_ - fragment_.size()) {
                // Too long to hold: drop what came and pass over the rest of the line.
                std::string().swap(fragment_);
                skipping_ = true;
                return;
            }
            fragment_.append(bytes);
            copied_ += bytes.size();
            return;
        }
        const std::string_view piece = bytes.substr(0, newline);
        bytes.remove_prefix(newline + 1);
        if (skipping_) {
            skipping_ = false;
        } else if (fragment_.empty()) {
            if (!piece.empty() && piece.size() <= maxLine_)
                complete(piece);
        } else {
            if (piece.size() <= maxLine_ - fragment_.size()) {
                fragment_.append(piece);
                copied_ += piece.size();
                complete(fragment_);
            }
            fragment_.clear();
            // A long line's buffer is not kept for the short lines after it.
            if (fragment_.capacity() > readChunkBytes * 16)
                std::string().swap(fragment_);
        }
    }
}

void JSONLTailer::LineFold::complete(std::string_view line) {
    apply(line, delta_, turnID_, permission_);
}

JSONLTailer::ScanResult JSONLTailer::LineFold::finish() && {
    ScanResult result;
    result.delta = std::move(delta_);
    result.delta.codexPermissionAsk = permission_.signal();
    if (result.delta.codexPermissionAsk)
        result.delta.codexPermissionAskState = CodexPermissionAskState{
            .standing = permission_.pendingAsks, .answered = permission_.answeredCallIds};
    result.trailingFragment = std::move(fragment_);
    result.finalCodexTurnID = std::move(turnID_);
    result.finalPermissionCarry = {.reachesPerson = permission_.reachesPerson,
                                   .standing = std::move(permission_.pendingAsks)};
    return result;
}

JSONLTailer::ScanResult JSONLTailer::scanLines(std::string_view bytes,
                                               const std::optional<std::string>& initialCodexTurnID,
                                               const CodexPermissionAskCarry& initialPermissionCarry) {
    LineFold fold(initialCodexTurnID, initialPermissionCarry);
    fold.feed(bytes);
    return std::move(fold).finish();
}

std::optional<ConversationTurnStatus> JSONLTailer::latestTurnStatus(std::string_view bytes) {
    return scanLines(bytes, std::nullopt, {}).delta.turnStatus;
}

std::optional<CursorQuestionSignal> JSONLTailer::latestCursorQuestion(std::string_view bytes) {
    return scanLines(bytes, std::nullopt, {}).delta.cursorQuestion;
}

std::optional<CodexQuestionSignal> JSONLTailer::latestCodexQuestion(std::string_view bytes) {
    return scanLines(bytes, std::nullopt, {}).delta.codexQuestion;
}

JSONLTailer::StatusSignals JSONLTailer::scanForStatusSignals(std::string_view bytes) {
    ScanResult scan;
    if (bytes.empty() || bytes.back() != '\n') {
        std::string completed(bytes);
        completed.push_back('\n');
        scan = scanLines(completed, std::nullopt, {});
    } else {
        scan = scanLines(bytes, std::nullopt, {});
    }
    return {scan.delta.completedBackgroundTaskIds(), std::move(scan.delta.tailError)};
}

bool JSONLTailer::isCodexAppOriginator(const std::optional<std::string>& originator) {
    return originator && std::ranges::find(codexAppOriginators, *originator) != codexAppOriginators.end();
}

std::optional<TimePoint> JSONLTailer::recordTimestamp(std::optional<std::string_view> text) {
    if (!text || text->empty())
        return std::nullopt;
    return parseISO8601(*text);
}

} // namespace vidav
