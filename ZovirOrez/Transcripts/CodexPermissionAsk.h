// Codex's asks for network or file-system access, as its rollout records them.
#pragma once

#include "ZovirOrez/Support/EnumText.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

enum class CodexPermissionKind { network, fileSystem };

constexpr std::array<EnumName<CodexPermissionKind>, 2> enumNames(CodexPermissionKind) {
    return {{{CodexPermissionKind::network, "network"}, {CodexPermissionKind::fileSystem, "fileSystem"}}};
}

struct CodexPermissionAsk {
    std::string callId;
    std::vector<CodexPermissionKind> kinds;

    bool operator==(const CodexPermissionAsk&) const = default;
};

/// What changed about the permission asks in the lines read. `asked` names the newest open call; `standing`
/// repeats a call that was already open when the transcript was first followed; `answered` names calls
/// whose outcome arrived; `cleared` means none is open any more.
struct CodexPermissionAskSignal {
    enum class Kind { asked, standing, answered, cleared };
    Kind kind = Kind::cleared;
    std::string callId;                     ///< asked, standing
    std::vector<CodexPermissionKind> kinds; ///< asked, standing
    std::vector<std::string> callIds;       ///< answered

    static CodexPermissionAskSignal asked(std::string callId, std::vector<CodexPermissionKind> kinds) {
        return {Kind::asked, std::move(callId), std::move(kinds), {}};
    }
    static CodexPermissionAskSignal standing(std::string callId, std::vector<CodexPermissionKind> kinds) {
        return {Kind::standing, std::move(callId), std::move(kinds), {}};
    }
    static CodexPermissionAskSignal answered(std::vector<std::string> callIds) {
        return {Kind::answered, {}, {}, std::move(callIds)};
    }
    static CodexPermissionAskSignal cleared() { return {}; }

    bool operator==(const CodexPermissionAskSignal&) const = default;
};

/// The open and the answered asks after a read.
struct CodexPermissionAskState {
    std::vector<CodexPermissionAsk> standing; ///< oldest first
    std::vector<std::string> answered;

    bool operator==(const CodexPermissionAskState&) const = default;
};

/// What one read of a rollout hands the next: whether asks reach a person (absent until a turn context
/// tells) and the asks still open.
struct CodexPermissionAskCarry {
    std::optional<bool> reachesPerson;
    std::vector<CodexPermissionAsk> standing;

    bool operator==(const CodexPermissionAskCarry&) const = default;
};

} // namespace vidav
