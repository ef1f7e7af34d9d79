#include "MCPApprovalProperty.h"

#include "Vidav/Installer/CodexMCPApprovalDocument.h"
#include "Vidav/Installer/TOMLDocument.h"

#include <utility>

namespace vidav::MCPApprovalProperty {

std::optional<std::string> violation(std::string_view text) {
    const auto document = CodexMCPApprovalDocument::parse(text);
    if (!document)
        return std::nullopt;
    if (!TOMLDocument::parses(text))
        return std::string("MCP approval: a text no TOML reader takes was taken");
    using Target = std::pair<std::string, std::string>;
    for (const auto& [server, tool] : {Target{"docs", "search"}, Target{"docs", "fetch"}}) {
        if (!document->supports(server, tool))
            continue;
        const auto approved = document->settingApproval(server, tool);
        if (!approved)
            continue;
        if (!TOMLDocument::parses(*approved) || !CodexMCPApprovalDocument::parse(*approved))
            return "MCP approval: the approval of " + server + "/" + tool + " does not read:\n" + *approved;
    }
    if (const auto repaired = document->removingOwnedOrphans())
        if (!TOMLDocument::parses(*repaired))
            return "MCP approval: the repair does not read:\n" + *repaired;
    return std::nullopt;
}

} // namespace vidav::MCPApprovalProperty
