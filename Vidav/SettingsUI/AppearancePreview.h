// The sample card of the Appearance page: what it shows for the seven card settings it follows, from fixed
// sample values. The dots of the two subagents (the first running, the second done) sit under the mascot or
// in the rail; the reply and tool lines take the content font size, every other text keeps its theme size.
#pragma once

#include <string>
#include <vector>

namespace vidav {

class L10n;

struct AppearancePreview {
    int fontSize = 11;
    /// 0 or less: no limit.
    int lineLimit = 1;
    bool showModelTag = true;
    bool showTimeTag = true;
    bool showSubagentsBox = true;
    bool subDotsUnderCreature = true;
    bool stageNiche = true;
    bool reduceMotion = false;
    bool operator==(const AppearancePreview&) const = default;

    /// The change animation: 0.25 s, none under reduce motion.
    static constexpr double animationSeconds = 0.25;
    double animationDuration() const { return reduceMotion ? 0 : animationSeconds; }

    /// The two subagents, running first: true is live.
    static const std::vector<bool>& subagents();
    /// The sample session's age, three minutes: "3m".
    static const std::string& age();

    /// The dots under the mascot and in the rail: both empty without the subagents box.
    std::vector<bool> dotsUnderCreature() const;
    std::vector<bool> railDots() const;
    bool showsRail() const { return showSubagentsBox; }
    /// The reply's line limit as a text view takes it: 0 for none.
    int replyLines() const { return lineLimit > 0 ? lineLimit : 0; }

    /// "WORKING": the chip, upper-cased in every language.
    static std::string chipText(const L10n& l10n);
    /// "2 SUBAGENTS · 1/2 COMPLETED": the rail's count line, upper-cased.
    static std::string railText(const L10n& l10n);

    static constexpr const char* title = "my-project";
    static constexpr const char* modelWord = "opus";
    static constexpr const char* replyText =
        "Find why sessions expire early and fix the token refresh path in the authentication module.";
    static constexpr const char* toolLine = "Edit src/auth.ts";
    static constexpr const char* source = "claude";
};

} // namespace vidav
