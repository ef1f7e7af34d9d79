#include "ZovirOrez/Agents/CodexAppServerChildren.h"
#include "ZovirOrez/Discovery/CodexAppWitness.h"
#include "ZovirOrez/Platform/ProcessTable.h"
#include "ZovirOrez/Support/Text.h"

#include "ChosenProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace vidav::testing {
namespace {

/// `outer` starts `inner`, which waits; both are dash copies at those paths.
std::unique_ptr<ChosenProcess> appWitnessPair(const std::filesystem::path& outer,
                                              const std::filesystem::path& inner,
                                              std::vector<std::string> innerArguments = {}) {
    ChosenProcess::placeShell(outer);
    ChosenProcess::placeShell(inner);
    std::string command = "echo ready $$; " + shellQuoted(inner.string()) + " -c " +
                          shellQuoted(ChosenProcess::waitingScript());
    for (const std::string& argument : innerArguments)
        command += " " + shellQuoted(argument);
    command += "; :";
    return std::make_unique<ChosenProcess>(outer, std::vector<std::string>{"outer", "-c", command},
                                           testHome(), std::map<std::string, std::string>{}, 2);
}

TEST(CodexAppWitness, TheAppsCopyIsTheAppOnlyUnderTheAppsMainExecutable) {
    const auto app = testHome() / "Applications" / "Codex.app" / "Contents";
    const auto resources = app / "Resources" / "codex";
    EXPECT_EQ(CodexAppProcesses::mainExecutablePrefix(resources.string()),
              lowercased((testHome() / "applications/codex.app/contents/macos/").string()));
    EXPECT_EQ(CodexAppProcesses::mainExecutablePrefix("/usr/bin/codex"), std::nullopt);

    const auto underApp = appWitnessPair(app / "MacOS" / "Codex", resources);
    const pid_t appCodex = underApp->readyPids().back();
    EXPECT_EQ(CodexAppProcesses::verdict(appCodex), CodexAppWitness::isApp);
    EXPECT_TRUE(CodexAppProcesses::looksLikeTheApp(appCodex));

    // The same copy started from a terminal: its parents never run the app's main executable.
    const auto fromTerminal = appWitnessPair(testHome() / "bin" / "ghostty", resources);
    EXPECT_EQ(CodexAppProcesses::verdict(fromTerminal->readyPids().back()), CodexAppWitness::notApp);
    // A Codex outside the bundle, even under the app.
    const auto outside = appWitnessPair(app / "MacOS" / "Codex", testHome() / "bin" / "codex");
    EXPECT_EQ(CodexAppProcesses::verdict(outside->readyPids().back()), CodexAppWitness::notApp);
    EXPECT_FALSE(CodexAppProcesses::looksLikeTheApp(outside->readyPids().back()));

    CodexAppServerChildren::add(appCodex);
    EXPECT_EQ(CodexAppProcesses::verdict(appCodex), CodexAppWitness::undetermined);
    EXPECT_FALSE(CodexAppProcesses::looksLikeTheApp(appCodex));
    CodexAppServerChildren::remove(appCodex);
    EXPECT_EQ(CodexAppProcesses::verdict(std::nullopt), CodexAppWitness::undetermined);
    EXPECT_EQ(CodexAppProcesses::verdict(0), CodexAppWitness::undetermined);

    // A process whose parent cannot be read (gone) is undetermined.
    const ProcessTable::BoundReader bound({
        [] { return std::vector<std::int32_t>{}; },
        [&](std::int32_t) { return std::optional<std::string>(resources.string()); },
        [](std::int32_t) { return std::optional<std::vector<std::string>>(); },
    });
    const pid_t gone = underApp->readyPids().back();
    underApp->end();
    EXPECT_EQ(CodexAppProcesses::verdict(gone), CodexAppWitness::undetermined);
}

TEST(CodexAppWitness, TellsTheManagedDaemonByItsPackageOrItsCommandLine) {
    struct Case {
        const char* path;
        std::vector<std::string> arguments;
        bool daemon;
    };
    const std::vector<Case> cases{
        {"/home/u/.codex/packages/app-server-daemon/1.0/bin/runner", {}, true},
        {"/opt/bin/codex", {"codex", "app-server", "--managed-daemon"}, true},
        {"/opt/bin/codex", {"codex", "--managed-daemon", "app-server"}, true},
        {"/opt/bin/codex", {"codex", "app-server"}, false},
        {"/opt/bin/Codex", {"Codex", "app-server", "--managed-daemon"}, false},
        {"/opt/bin/node", {"codex", "app-server", "--managed-daemon"}, false},
    };
    for (const Case& each : cases) {
        const ProcessTable::BoundReader bound({
            [] { return std::vector<std::int32_t>{7}; },
            [&](std::int32_t) { return std::optional<std::string>(each.path); },
            [&](std::int32_t) { return std::optional<std::vector<std::string>>(each.arguments); },
        });
        EXPECT_EQ(CodexAppProcesses::isManagedCodexDaemon(7), each.daemon) << each.path;
        EXPECT_FALSE(CodexAppProcesses::isManagedCodexDaemon(0));
    }
}

} // namespace
} // namespace vidav::testing
