#include "Vidav/Card/AppGroupHeader.h"

#include "ZovirOrez/Support/Text.h"

#include <array>

namespace vidav {

namespace {

struct AppGroupSource {
    std::string_view source;
    AppGroupHeaderModel::Mark mark;
    std::string_view appName;
    std::string_view name;
};

constexpr std::array<AppGroupSource, 3> appGroupSources{{
    {"codex", AppGroupHeaderModel::Mark::codex, "ChatGPT", "Codex"},
    {"virare", AppGroupHeaderModel::Mark::claude, "Claude", "Virare"},
    {"claudechat", AppGroupHeaderModel::Mark::claude, "Claude", "Claude Chat"},
}};

const AppGroupSource* appGroupSource(std::string_view source) {
    for (const auto& entry : appGroupSources)
        if (entry.source == source)
            return &entry;
    return nullptr;
}

} // namespace

std::optional<AppGroupHeaderModel> appGroupModel(std::string_view source, const L10n& l10n) {
    const auto* entry = appGroupSource(source);
    if (entry == nullptr)
        return std::nullopt;
    AppGroupHeaderModel model;
    model.mark = entry->mark;
    model.name = entry->name;
    model.appName = entry->appName;
    model.word = l10n["app_group_word"];
    model.accessibilityLabel = model.name + ", " + lowercased(model.word);
    return model;
}

std::optional<std::string> appGroupRefusalCaption(const std::optional<std::string>& source,
                                                  const L10n& l10n) {
    const auto* entry = source ? appGroupSource(*source) : nullptr;
    if (entry == nullptr)
        return std::nullopt;
    return l10n.format("drag_refused_app_group", {std::string(entry->name), std::string(entry->appName)});
}

bool DragCaptionAnnouncer::textSet(const std::string& text) {
    if (spoken == text)
        return false;
    spoken = text;
    return true;
}

} // namespace vidav
