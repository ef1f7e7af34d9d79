// The custom titles of Terminal.app's tabs, read in one osascript run that never prompts for Automation
// permission. There is no Terminal.app on this desktop: the system probe says so and starts nothing.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vidav {

struct TerminalTabTitle {
    std::string tty;   ///< the tab's terminal device, beginning with "/dev/"
    std::string title; ///< as Terminal.app gave it, not trimmed

    bool operator==(const TerminalTabTitle&) const = default;
};

/// The outcome of one read.
struct TerminalTabTitleReadResult {
    struct Titles {
        std::vector<TerminalTabTitle> titles; ///< in Terminal.app's order
        bool operator==(const Titles&) const = default;
    };
    struct Failed {
        int code = 0; ///< the AppleScript error number, 0 when none is known
        bool operator==(const Failed&) const = default;
    };
    struct TerminalNotRunning {
        bool operator==(const TerminalNotRunning&) const = default;
    };
    struct AutomationRefused {
        bool operator==(const AutomationRefused&) const = default;
    };

    std::variant<Titles, Failed, TerminalNotRunning, AutomationRefused> value;

    bool operator==(const TerminalTabTitleReadResult&) const = default;

    static TerminalTabTitleReadResult titles(std::vector<TerminalTabTitle> titles) {
        return {Titles{std::move(titles)}};
    }
    static TerminalTabTitleReadResult failed(int code) { return {Failed{code}}; }
    static TerminalTabTitleReadResult terminalNotRunning() { return {TerminalNotRunning{}}; }
    static TerminalTabTitleReadResult automationRefused() { return {AutomationRefused{}}; }
};

class TerminalTabTitleProbe {
public:
    virtual ~TerminalTabTitleProbe() = default;
    /// Blocks while the titles are read; called from background work.
    virtual TerminalTabTitleReadResult readTitles() = 0;
};

class SystemTerminalTabTitleProbe final : public TerminalTabTitleProbe {
public:
    /// There is no Terminal.app here, so there is never one running.
    TerminalTabTitleReadResult readTitles() override {
        return TerminalTabTitleReadResult::terminalNotRunning();
    }

    /// The script's rows: device, U+001F, title, one a line; rows without a "/dev/" device or with a blank
    /// title are dropped.
    static std::vector<TerminalTabTitle> parse(std::string_view output);
    /// What an osascript run that ended with `exitStatus` and wrote these outputs means.
    static TerminalTabTitleReadResult outcome(int exitStatus, std::string_view output,
                                              std::string_view standardError);
};

} // namespace vidav
