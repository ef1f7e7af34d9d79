#include "Vidav/Card/InlinePermissionBlock.h"

#include "Vidav/L10n/L10n.h"

namespace vidav {

InlinePermissionBlock InlinePermissionBlock::make(const Input& input, const L10n& l10n) {
    InlinePermissionBlock block;
    block.toolName = input.currentTool.value_or(input.eventToolName.value_or("Unknown"));
    block.isHead = input.index == 0;
    block.showsSubTaskMark = input.isFolded;
    block.subTaskLabel = l10n["child_ask_label"];
    block.queueLabel =
        l10n.format("approval_queue_label",
                    {std::to_string(input.index + 1), std::to_string(input.queueLength), block.toolName});
    block.spokenQueueLabel = input.isFolded ? block.subTaskLabel + ", " + block.queueLabel : block.queueLabel;
    block.showsPersistenceNote = input.persistenceFailed;
    if (input.persistenceFailed)
        block.persistenceNote = l10n["permission_persistence_failed"];
    block.summary = approvalInlineSummary(block.toolName, input.toolDescription, input.toolInput);
    block.allowsPersistentApproval = input.allowsPersistentApproval;
    return block;
}

std::vector<InlinePermissionBlock::Key> InlinePermissionBlock::keys(bool detailsOpen,
                                                                    const L10n& l10n) const {
    std::vector<Key> keys;
    keys.push_back({Key::Action::details,
                    l10n[detailsOpen ? "approval_details_collapse" : "approval_details_expand"],
                    "surfaceHover", true});
    keys.push_back({Key::Action::allowOnce, l10n["allow_once"], "approveFill", isHead});
    if (allowsPersistentApproval)
        keys.push_back({Key::Action::always, l10n["always"], "approveAlwaysFill", isHead});
    keys.push_back({Key::Action::deny, l10n["deny"], "denyFill", isHead});
    return keys;
}

} // namespace vidav
