#include "Vidav/Card/ApprovalInlineSummary.h"

#include "ZovirOrez/Support/Text.h"

#include <algorithm>

namespace vidav {

std::optional<ApprovalInlineSummary> approvalInlineSummary(std::string_view tool,
                                                           const std::optional<std::string>& toolDescription,
                                                           const std::optional<JSONValue>& toolInput) {
    if (toolDescription) {
        if (auto text = trimmedNonEmpty(*toolDescription))
            return ApprovalInlineSummary{ApprovalInlineSummary::Kind::description, std::move(*text)};
    }
    if (tool != "Bash" || !toolInput || !toolInput->is_object())
        return std::nullopt;
    const auto command = toolInput->find("command");
    if (command == toolInput->end() || !command->is_string())
        return std::nullopt;
    if (auto text = trimmedNonEmpty(command->get_ref<const std::string&>()))
        return ApprovalInlineSummary{ApprovalInlineSummary::Kind::shellCommand, std::move(*text)};
    return std::nullopt;
}

std::optional<std::size_t> approvalQueueIndex(const std::vector<std::optional<std::string>>& queueSessionIds,
                                              std::string_view sessionId) {
    for (std::size_t index = 0; index < queueSessionIds.size(); ++index) {
        const auto& eventSession = queueSessionIds[index];
        const std::string_view owner = eventSession ? std::string_view(*eventSession) : "default";
        if (owner == sessionId)
            return index;
    }
    return std::nullopt;
}

double cardSmallFontSize(double contentFontSize) {
    return std::max(contentFontSize - 1, 10.0);
}

InlineActionKeyFace inlineActionKeyFace(double contentFontSize, bool enabled) {
    return InlineActionKeyFace{.fontSize = cardSmallFontSize(contentFontSize),
                               .fillOpacity = enabled ? 1.0 : 0.35,
                               .rimOpacity = enabled ? 0.25 : 0.12,
                               .opacity = enabled ? 1.0 : 0.55};
}

} // namespace vidav
