// The state's chores for a channel's test: each one answers with the function the test sets, or does
// nothing (answers empty) when it sets none, and counts the saves and refreshes the channel asked for.
#pragma once

#include "Vidav/CardStore/StateChores.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vidav {

class ScriptedStateChores final : public StateChores {
public:
    std::function<void()> onSave;
    std::function<void(TimePoint)> onRefresh;
    /// Sees each log line as it comes, beside the ones kept in `lines`.
    std::function<void(std::string_view category, std::string_view line)> onLog;
    std::function<std::set<std::string>()> hidden;
    std::function<FrontmostTest()> frontmost;
    std::function<std::optional<std::string>(const std::string&)> cards;
    std::string mode = "merge";
    int saves = 0;
    int refreshes = 0;
    std::vector<std::pair<std::string, std::string>> lines;

    void scheduleSave() override {
        ++saves;
        if (onSave)
            onSave();
    }
    void refreshDerivedState(TimePoint now) override {
        ++refreshes;
        if (onRefresh)
            onRefresh(now);
    }
    void log(std::string_view category, std::string_view line) override {
        lines.emplace_back(std::string(category), std::string(line));
        if (onLog)
            onLog(category, line);
    }
    std::set<std::string> hiddenSessionIds() const override {
        return hidden ? hidden() : std::set<std::string>{};
    }
    FrontmostTest defaultFrontmostTest() override {
        return frontmost ? frontmost() : FrontmostTest([](const SessionSnapshot&) { return false; });
    }
    std::optional<std::string> findCard(const std::string& providerSessionId) override {
        return cards ? cards(providerSessionId) : std::nullopt;
    }
    std::string pluginSessionMode() const override { return mode; }
};

} // namespace vidav
