// The card's title ladder and the small names around it.
#include "ZovirOrez/ClaudeCensus/ClaudeAgentList.h"
#include "ZovirOrez/Session/ProjectFolders.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>

namespace vidav {
namespace {

std::optional<std::string> trimmedOptional(const std::optional<std::string>& text) {
    return text ? trimmedNonEmpty(*text) : std::nullopt;
}

template <std::size_t N> bool isOneOf(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

} // namespace

SessionSnapshot::ResolvedTitle
SessionSnapshot::resolvedCardTitle(std::optional<std::string_view> herdrPaneName) const {
    if (auto name = trimmedOptional(userDisplayName))
        return {std::move(*name), SessionTitleRung::userRename};
    if (source == "virare")
        return {trimmedOptional(virareTitle).value_or("Virare"), SessionTitleRung::virare};
    if (source == "claudechat")
        return {trimmedOptional(claudechatTitle).value_or("Claude Chat"), SessionTitleRung::claudechat};

    std::optional<std::string> junkName;
    if (auto pane = usableHerdrPaneName(herdrPaneName)) {
        if (!isJunkAgentName(*pane))
            return {std::move(*pane), SessionTitleRung::agentName};
        junkName = std::move(pane);
    }
    if (auto label = usableTabLabel(herdrTabLabel))
        return {std::move(*label), SessionTitleRung::tabLabel};
    if (source == "claude")
        if (auto name = ClaudeAgentList::cleanName(claudeAgentListName))
            return {std::move(*name), SessionTitleRung::sessionTitle};
    if (auto label = sessionLabel())
        return {std::move(*label), SessionTitleRung::sessionTitle};
    if (auto title = usableTerminalTitle(herdrTerminalTitle))
        return {std::move(*title), SessionTitleRung::terminalTitle};
    if (auto title = usableTerminalTitle(terminalTabTitle))
        return {std::move(*title), SessionTitleRung::terminalTitle};
    if (junkName)
        return {std::move(*junkName), SessionTitleRung::junkAgentName};
    return {ProjectFolders::projectFolderLabel(cwd).value_or("Session"), SessionTitleRung::cwdLeaf};
}

std::string SessionSnapshot::cardTitle(std::optional<std::string_view> herdrPaneName) const {
    return resolvedCardTitle(herdrPaneName).title;
}

std::optional<std::string> SessionSnapshot::sessionLabel() const {
    return trimmedOptional(sessionTitle);
}

std::string SessionSnapshot::displaySessionId(std::string_view sessionId) const {
    return trimmedOptional(providerSessionId).value_or(std::string(sessionId));
}

std::string SessionSnapshot::displayName() const {
    return ProjectFolders::projectFolderLabel(cwd).value_or("Session");
}

std::optional<std::string> SessionSnapshot::remoteDisplayName() const {
    return trimmedOptional(remoteHostName);
}

std::optional<std::string> SessionSnapshot::usableHerdrPaneName(std::optional<std::string_view> name) {
    return name ? trimmedNonEmpty(*name) : std::nullopt;
}

bool SessionSnapshot::isJunkAgentName(std::string_view name) {
    const std::string lower = lowercased(name);
    const std::size_t split = firstNumberCharacter(lower);
    const std::string_view head = std::string_view(lower).substr(0, split);
    if (split != std::string_view::npos && !isAllNumberCharacters(std::string_view(lower).substr(split)))
        return false;
    return !head.empty() && isOneOf(herdrLaunchKinds, head);
}

std::optional<std::string> SessionSnapshot::usableTabLabel(std::optional<std::string_view> label) {
    auto usable = label ? trimmedNonEmpty(*label) : std::nullopt;
    if (usable && isAllNumberCharacters(*usable))
        return std::nullopt;
    return usable;
}

std::optional<std::string> SessionSnapshot::usableTerminalTitle(std::optional<std::string_view> title) {
    auto usable = title ? trimmedNonEmpty(*title) : std::nullopt;
    while (usable) {
        // Glyphs are compared as whole characters: a star carrying a combining mark is text, not a glyph.
        const auto first = prefixCharacters(*usable, 1);
        if (!first || !isOneOf(terminalStatusGlyphs, *first))
            break;
        usable = trimmedNonEmpty(std::string_view(*usable).substr(first->size()));
    }
    if (usable && isOneOf(genericTerminalBanners, lowercased(*usable)))
        return std::nullopt;
    return usable;
}

} // namespace vidav
