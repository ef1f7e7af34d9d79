#include "Vidav/PromptBars/ApprovalBar.h"

#include <algorithm>
#include <filesystem>

namespace vidav::ApprovalBar {

namespace {

std::optional<std::string> stringOf(const std::optional<JSONValue>& input, const char* key) {
    if (!input || !input->is_object())
        return std::nullopt;
    const auto found = input->find(key);
    if (found == input->end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

std::string hintFor(ShortcutAction action, const SettingsBackend& settings) {
    if (!ShortcutActions::isEnabled(action, settings))
        return {};
    return ShortcutActions::binding(action, settings).displayString();
}

} // namespace

std::optional<std::string> askHeadline(const std::string& tool, const std::optional<JSONValue>& toolInput) {
    if (const auto path = stringOf(toolInput, "file_path"))
        return std::filesystem::path(*path).filename().string();
    if (tool == "Bash") {
        if (auto description = stringOf(toolInput, "description"); description && !description->empty())
            return description;
        return std::nullopt;
    }
    if (tool == "Grep" || tool == "Glob")
        return stringOf(toolInput, "pattern");
    return std::nullopt;
}

std::optional<std::string> serverName(const std::optional<JSONValue>& toolInput) {
    return stringOf(toolInput, "server_name");
}

bool wellShowsDescription(const std::string& tool, const std::optional<JSONValue>& toolInput) {
    return !(tool == "Bash" && askHeadline(tool, toolInput));
}

std::optional<std::string> captionTitle(const std::optional<std::string>& paneName,
                                        const std::optional<SessionSnapshot>& session) {
    if (paneName && !paneName->empty())
        return paneName;
    if (session)
        return session->resolvedCardTitle(std::nullopt).title;
    return std::nullopt;
}

std::optional<TimePoint> askedAt(const std::optional<std::string>& promptId,
                                 const std::optional<SessionSnapshot>& session) {
    if (!promptId || !session)
        return std::nullopt;
    const auto prompt = std::ranges::find_if(session->openPrompts,
                                             [&](const OpenPrompt& open) { return open.id == *promptId; });
    if (prompt == session->openPrompts.end())
        return std::nullopt;
    return prompt->openedAt;
}

TimePoint nextAgeRedraw(TimePoint askedAt, TimePoint now) {
    if (now < askedAt)
        return askedAt;
    const auto steps = (now - askedAt) / ageStep + 1;
    return askedAt + steps * ageStep;
}

std::vector<Key> keys(bool allowsPersistentApproval, const SettingsBackend& settings) {
    std::vector<Key> keys{
        {Key::Answer::deny, "deny", hintFor(ShortcutAction::deny, settings), false},
        {Key::Answer::dismiss, "dismiss", {}, false},
        {Key::Answer::allowOnce, "allow_once", hintFor(ShortcutAction::approve, settings), true},
    };
    if (allowsPersistentApproval)
        keys.push_back(
            {Key::Answer::always, "always", hintFor(ShortcutAction::approveAlways, settings), false});
    return keys;
}

} // namespace vidav::ApprovalBar
