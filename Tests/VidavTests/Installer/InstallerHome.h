// A home of the test's own holding fixture agent folders, an empty settings store, and a bridge to copy.
#pragma once

#include "TestPaths.h"
#include "TestSupport.h"
#include "Vidav/Installer/ClaudeHooks.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/ConfigInstallerJSON.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace vidav::testing {

class InstallerHome : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("HOME", home.path().c_str(), 1);
        ::unsetenv("CLAUDE_CONFIG_DIR");
        ::unsetenv("CODEX_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        VidavHome::setCurrent(VidavHome(home.path().string()));
        SettingsStore::setDefaultsOverride(store);
        ConfigInstaller::installCustomCLIConfigsProvider(&SettingsStore::defaults);
        ClaudeConfigPaths::invalidateCache();
        ConfigInstaller::resetClaudeVersionCache();
        // The bridge is copied from beside the application; the built one stands in for it.
        ConfigInstaller::setBridgeOrigin(std::filesystem::path(vidav::testing::paths::bridge).parent_path() /
                                         "vidav");
    }
    void TearDown() override {
        ConfigInstaller::setBridgeOrigin(std::nullopt);
        ConfigInstaller::resetClaudeVersionCache();
        SettingsStore::setDefaultsOverride(nullptr);
        VidavHome::setCurrent(std::nullopt);
        ClaudeConfigPaths::invalidateCache();
    }

    std::filesystem::path path(const std::string& relative) const { return home.path() / relative; }
    void makeFolder(const std::string& relative) const {
        std::filesystem::create_directories(path(relative));
    }
    void write(const std::string& relative, std::string_view text) const {
        std::filesystem::create_directories(path(relative).parent_path());
        writeFile(path(relative), text);
    }
    void enable(const std::string& source, bool on = true) const {
        store->setValue("cli_enabled_" + source, on);
    }
    /// Switches off every agent that is on by default or by presence, Claude Code included.
    void disableEverything() const {
        for (const CLIConfig& cli : ConfigInstaller::allCLIs(*store))
            enable(cli.source, false);
        enable("opencode", false);
        enable("claudechat", false);
    }
    /// A Claude Code tool new enough to take every event, so that an install writes them all.
    void installNewClaude() const {
        write(".local/bin/claude", "#!/bin/sh\necho '9.9.9 (Claude Code)'\n");
        std::filesystem::permissions(path(".local/bin/claude"), std::filesystem::perms::owner_all);
    }
    CLIConfig row(std::string_view source) const { return *ConfigInstaller::cli(source, *store); }
    JSONValue json(const std::string& relative) const {
        return ConfigInstaller::parseJSONFile(path(relative)).value_or(JSONValue());
    }

    ScopedVariable homeVariable{"HOME"};
    ScopedVariable claudeConfigDir{"CLAUDE_CONFIG_DIR"};
    ScopedVariable codexHomeVariable{"CODEX_HOME"};
    ScopedVariable xdgConfigHome{"XDG_CONFIG_HOME"};
    TemporaryDirectory home{"vidav-installer-home"};
    std::shared_ptr<InMemorySettingsBackend> store = std::make_shared<InMemorySettingsBackend>();
};

} // namespace vidav::testing
