// The Behaviour page's three rows about the cards the panel leaves out: the folder patterns of hidden
// sessions, automated (headless) runs and returning sessions. Each edits its one stored setting and counts
// the live cards that setting alone leaves out now, the others' rules switched off.
#pragma once

#include "Vidav/SettingsUI/SettingsSessionCards.h"

#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class L10n;
class SettingsBackend;

class SessionVisibilityRows {
public:
    struct Option {
        int hours;
        std::string_view titleKey;
    };
    /// The return windows offered, "No limit" (0) last.
    static const std::vector<Option>& returnWindowOptions();

    /// One stored pattern and how many cards it alone hides.
    struct PatternRow {
        std::string pattern;
        std::size_t hidden = 0;
        bool operator==(const PatternRow&) const = default;
    };

    SessionVisibilityRows(L10n& l10n, SettingsBackend& defaults, SettingsSessionCards cards);

    // Returning sessions.
    long long returnWindowHours() const;
    /// The index of the stored window among the options, -1 for one not offered.
    int returnWindowIndex() const;
    void chooseReturnWindow(int hours);
    std::size_t returningHidden() const;
    std::string returningStatus() const;

    // Automated runs.
    bool showHeadlessRuns() const;
    void setShowHeadlessRuns(bool on);
    std::size_t headlessHidden() const;
    std::string headlessStatus() const;

    // Hidden folders.
    std::string patternsText() const;
    /// The stored patterns in stored order, duplicates of a hand-written text kept.
    std::vector<PatternRow> patternRows() const;
    /// "%@ hidden" with the row's count.
    std::string matchesText(const PatternRow& row) const;
    const std::string& draft() const { return draft_; }
    void setDraft(std::string text) { draft_ = std::move(text); }
    /// Whether Add does anything: the draft is not blank.
    bool canAdd() const;
    /// Appends the trimmed draft unless it is blank or already stored; the draft empties only then.
    /// Whether it was added.
    bool add();
    /// Drops every copy of `pattern` and writes the rest back.
    void remove(const std::string& pattern);

private:
    std::size_t hiddenBy(std::string_view patterns, bool hideHeadless, long long returnWindowHours) const;

    L10n& l10n_;
    SettingsBackend& defaults_;
    SettingsSessionCards cards_;
    std::string draft_;
};

} // namespace vidav
