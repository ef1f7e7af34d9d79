#include "Vidav/SettingsUI/SessionVisibilityRows.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/Visibility/SessionFilters.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <algorithm>

namespace vidav {
namespace {

std::string trimmedOfBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

} // namespace

const std::vector<SessionVisibilityRows::Option>& SessionVisibilityRows::returnWindowOptions() {
    static const std::vector<Option> options{{24, "1_day"},    {48, "2_days"},
                                             {168, "1_week"},  {336, "2_weeks"},
                                             {720, "1_month"}, {0, "returning_sessions_always"}};
    return options;
}

SessionVisibilityRows::SessionVisibilityRows(L10n& l10n, SettingsBackend& defaults,
                                             SettingsSessionCards cards)
    : l10n_(l10n), defaults_(defaults), cards_(std::move(cards)) {}

std::size_t SessionVisibilityRows::hiddenBy(std::string_view patterns, bool hideHeadless,
                                            long long returnWindowHours) const {
    if (!cards_.present())
        return 0;
    return SessionFilters::hiddenIds(cards_.cards(), patterns, cards_.pinnedIds(), hideHeadless,
                                     returnWindowHours, {})
        .size();
}

long long SessionVisibilityRows::returnWindowHours() const {
    return defaults_.integer("returnWindowHours").value_or(168);
}

int SessionVisibilityRows::returnWindowIndex() const {
    const auto& options = returnWindowOptions();
    const long long stored = returnWindowHours();
    const auto found =
        std::ranges::find_if(options, [stored](const Option& option) { return option.hours == stored; });
    return found == options.end() ? -1 : static_cast<int>(found - options.begin());
}

void SessionVisibilityRows::chooseReturnWindow(int hours) {
    defaults_.setValue("returnWindowHours", hours);
}

std::size_t SessionVisibilityRows::returningHidden() const {
    return hiddenBy("", false, returnWindowHours());
}

std::string SessionVisibilityRows::returningStatus() const {
    const std::size_t hidden = returningHidden();
    return hidden > 0 ? l10n_.format("returning_sessions_hidden_count", {std::to_string(hidden)})
                      : l10n_["returning_sessions_hidden_none"];
}

bool SessionVisibilityRows::showHeadlessRuns() const {
    return defaults_.boolean("showHeadlessRuns").value_or(false);
}

void SessionVisibilityRows::setShowHeadlessRuns(bool on) {
    defaults_.setValue("showHeadlessRuns", on);
}

std::size_t SessionVisibilityRows::headlessHidden() const {
    return hiddenBy("", !showHeadlessRuns(), 0);
}

std::string SessionVisibilityRows::headlessStatus() const {
    const std::size_t hidden = headlessHidden();
    return hidden > 0 ? l10n_.format("headless_runs_hidden_count", {std::to_string(hidden)})
                      : l10n_["headless_runs_hidden_none"];
}

std::string SessionVisibilityRows::patternsText() const {
    return defaults_.string("hiddenSessionCwdPatterns").value_or("");
}

std::vector<SessionVisibilityRows::PatternRow> SessionVisibilityRows::patternRows() const {
    std::vector<PatternRow> rows;
    for (std::string& pattern : SessionFilters::patterns(patternsText())) {
        const std::size_t hidden = hiddenBy(pattern, false, 0);
        rows.push_back({std::move(pattern), hidden});
    }
    return rows;
}

std::string SessionVisibilityRows::matchesText(const PatternRow& row) const {
    return l10n_.format("hidden_sessions_matches", {std::to_string(row.hidden)});
}

bool SessionVisibilityRows::canAdd() const {
    return !trimmedOfBlanks(draft_).empty();
}

bool SessionVisibilityRows::add() {
    const std::string pattern = trimmedOfBlanks(draft_);
    if (pattern.empty())
        return false;
    std::vector<std::string> list = SessionFilters::patterns(patternsText());
    if (std::ranges::find(list, pattern) != list.end())
        return false;
    list.push_back(pattern);
    defaults_.setValue("hiddenSessionCwdPatterns", SessionFilters::csv(list));
    draft_.clear();
    return true;
}

void SessionVisibilityRows::remove(const std::string& pattern) {
    std::vector<std::string> list = SessionFilters::patterns(patternsText());
    std::erase(list, pattern);
    defaults_.setValue("hiddenSessionCwdPatterns", SessionFilters::csv(list));
}

} // namespace vidav
