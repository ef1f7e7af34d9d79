#include "Vidav/Card/AskRowCaption.h"

#include "ZovirOrez/SessionList/PanelGrouping.h"
#include "ZovirOrez/Support/Text.h"

namespace vidav::AskRowCaption {

namespace {

std::string captionLabel(std::string_view slug) {
    return std::string(trimmedSpacesAndTabs(strippedWorkspaceLabel(slug)));
}

} // namespace

std::optional<std::string> sessionName(const std::optional<std::string>& slug, std::string_view title) {
    if (!slug)
        return std::nullopt;
    const std::string label = captionLabel(*slug);
    if (label.empty())
        return std::nullopt;
    std::string name(trimmedSpacesAndTabs(title));
    if (name.empty() || lowercased(name) == lowercased(label))
        return std::nullopt;
    return name;
}

std::string spoken(const std::optional<std::string>& slug, std::string_view title) {
    const auto name = sessionName(slug, title);
    if (!name)
        return std::string(title);
    return captionLabel(*slug) + " \u00B7 " + *name;
}

} // namespace vidav::AskRowCaption
