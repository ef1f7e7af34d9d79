#include "Vidav/Jump/TerminalActivator.h"

#include "ZovirOrez/Support/Log.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <array>

namespace vidav::TerminalActivator {
namespace {

const Logger& jumpLog() {
    static const Logger logger("Jump");
    return logger;
}

enum class NameTest { contains, equals };

struct NameRow {
    NameTest test;
    std::string_view lowered;
    std::string_view canonical;
};

// First hit wins, so the order matters: "wezterm" must not be taken for "terminal" and so on.
constexpr std::array<NameRow, 14> applicationNameRows{{
    {NameTest::contains, "cmux", "cmux"},
    {NameTest::equals, "ghostty", "Ghostty"},
    {NameTest::contains, "iterm", "iTerm2"},
    {NameTest::contains, "terminal", "Terminal"},
    {NameTest::equals, "kaku", "Kaku"},
    {NameTest::contains, "wezterm", "WezTerm"},
    {NameTest::contains, "wez", "WezTerm"},
    {NameTest::contains, "alacritty", "Alacritty"},
    {NameTest::contains, "lacritty", "Alacritty"},
    {NameTest::contains, "kitty", "kitty"},
    {NameTest::contains, "warp", "Warp"},
    {NameTest::contains, "hyper", "Hyper"},
    {NameTest::contains, "tabby", "Tabby"},
    {NameTest::contains, "rio", "Rio"},
}};

void unhideAndActivate(Workspace& workspace, const RunningApplication& application) {
    if (application.hidden)
        workspace.unhide(application.pid);
    workspace.activate(application.pid);
}

} // namespace

void activateByBundleId(Workspace& workspace, const std::string& bundleId) {
    const auto running = workspace.runningApplications();
    const auto found = std::ranges::find_if(running, [&](const RunningApplication& application) {
        return application.bundleIdentifier == bundleId;
    });
    if (found != running.end())
        unhideAndActivate(workspace, *found);
}

std::string canonicalApplicationName(std::string_view name) {
    const std::string lowered = lowercased(name);
    for (const NameRow& row : applicationNameRows) {
        const bool hit = row.test == NameTest::equals ? lowered == row.lowered
                                                      : lowered.find(row.lowered) != std::string::npos;
        if (hit)
            return std::string(row.canonical);
    }
    return std::string(name);
}

std::optional<RunningApplication> runningByName(Workspace& workspace, std::string_view name) {
    const std::string canonical = canonicalApplicationName(name);
    // An empty name is held by every text, and so names no application.
    if (canonical.empty())
        return std::nullopt;
    const std::string loweredCanonical = lowercased(canonical);
    for (RunningApplication& application : workspace.runningApplications())
        if (application.localizedName == canonical ||
            lowercased(application.bundleIdentifier).find(loweredCanonical) != std::string::npos)
            return std::move(application);
    return std::nullopt;
}

bool bringToFront(Workspace& workspace, std::string_view name) {
    if (const auto application = runningByName(workspace, name)) {
        unhideAndActivate(workspace, *application);
        return true;
    }
    // Nothing is launched: a raiser only raises what runs.
    jumpLog().info(std::string("bringToFront: nothing running as ") + canonicalApplicationName(name));
    return false;
}

} // namespace vidav::TerminalActivator
