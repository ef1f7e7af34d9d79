// The hook commands written into the agents' files, for a home whose name the shell would misread unquoted:
// each file is loaded by its format's own parser and each command run by the real sh.
#include "PythonCheck.h"
#include "TestSupport.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/ExternalHooks.h"
#include "Vidav/Installer/HermesHooks.h"
#include "Vidav/Installer/TraeCLIHooks.h"
#include "Vidav/Installer/ZCodeHooks.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

// Loads every file named after "--" by its own format, runs each hook command that names the bridge through
// `sh -c` and prints, per command, the file's name and what the stand-in bridge printed.
constexpr std::string_view kRunEveryCommand = R"(
import json, subprocess, sys, tomllib, yaml
def load(path, kind):
    with open(path, 'rb') as f:
        data = f.read()
    if kind == 'toml':
        return tomllib.loads(data.decode())
    if kind == 'yaml':
        return yaml.safe_load(data)
    return json.loads(data)
def commands(value):
    if isinstance(value, dict):
        for key, item in value.items():
            if key in ('command', 'bash') and isinstance(item, str) and 'vidav-bridge' in item:
                yield item
            else:
                yield from commands(item)
    elif isinstance(value, list):
        for item in value:
            yield from commands(item)
names = open(sys.argv[1]).read().split('\n')
for name, kind, path in zip(names[0::3], names[1::3], names[2::3]):
    found = list(commands(load(path, kind)))
    print(name, len(found) > 0)
    for command in found:
        run = subprocess.run(['sh', '-c', command], capture_output=True, text=True)
        print(name, run.returncode, run.stdout.strip(), run.stderr.strip())
)";

class HookCommandQuotingTests : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home);
        VidavHome::setCurrent(VidavHome(home.string()));
        SettingsStore::setDefaultsOverride(std::make_shared<InMemorySettingsBackend>());
    }
    void TearDown() override {
        SettingsStore::setDefaultsOverride(nullptr);
        VidavHome::setCurrent(std::nullopt);
    }

    std::string bridge() const { return home.string() + "/.vidav/vidav-bridge"; }
    // What earlier versions wrote: the path in double quotes once it held a blank.
    std::string olderCommand(std::string_view source) const {
        return "\"" + bridge() + "\" --source " + std::string(source);
    }
    void write(const fs::path& path, std::string_view text) const {
        fs::create_directories(path.parent_path());
        writeFile(path, text);
    }
    // A stand-in bridge that prints its arguments, one per "|".
    void placeStandInBridge() const {
        write(bridge(), "#!/bin/sh\nprintf '%s|' \"$@\"\n");
        ::chmod(bridge().c_str(), 0755);
    }

    testing::ScopedVariable codexHome{"CODEX_HOME"};
    testing::TemporaryDirectory root{"vidav-quoting"};
    const fs::path home = root.path() / "h;o&m(e) it's*?#~";
};

std::string yamlSingleQuoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

TEST_F(HookCommandQuotingTests, EveryAgentsCommandRunsTheBridgeAndOlderSpellingsAreRewritten) {
    ASSERT_EQ(ConfigInstaller::bridgeHookCommand("gemini", bridge()),
              shellQuoted(bridge()) + " --source gemini");
    const CLIConfig gemini = *ConfigInstaller::builtInCLI("gemini");
    const CLIConfig cursor = *ConfigInstaller::builtInCLI("cursor");
    const CLIConfig copilot = *ConfigInstaller::builtInCLI("copilot");
    const CLIConfig kimi = *ConfigInstaller::builtInCLI("kimi");
    const JSONValue olderGemini =
        JSONValue::parse(R"({"hooks":{"SessionStart":[{"hooks":[{"type":"command","timeout":10,"command":)" +
                         JSONValue(olderCommand("gemini") + " --event SessionStart").dump() + "}]}]}}");
    write(gemini.fullPath(), olderGemini.dump());
    fs::create_directories(fs::path(cursor.fullPath()).parent_path());
    fs::create_directories(fs::path(copilot.fullPath()).parent_path());
    write(home / ".kimi-code/config.toml", "[[hooks]]\nevent = \"Stop\"\ncommand = " +
                                               JSONValue(olderCommand("kimi")).dump() + "\ntimeout = 10\n");
    write(ConfigInstaller::traecliConfigPath(),
          "hooks:\n  - type: command\n    command: " + yamlSingleQuoted(olderCommand("traecli")) + "\n");
    write(ConfigInstaller::hermesConfigPath(),
          "hooks:\n  on_session_start:\n    - command: " + yamlSingleQuoted(olderCommand("hermes")) + "\n");
    fs::create_directories(home / ".zcode/cli");

    for (const CLIConfig* cli : {&gemini, &cursor, &copilot, &kimi})
        EXPECT_TRUE(ConfigInstaller::installExternalHooks(*cli)) << cli->source;
    EXPECT_TRUE(ConfigInstaller::installTraecliHooks());
    EXPECT_TRUE(ConfigInstaller::installHermesHooks());
    EXPECT_TRUE(ConfigInstaller::installZcodeHooks());
    placeStandInBridge();

    const std::vector<std::vector<std::string>> files = {
        {"gemini", "json", gemini.fullPath()},
        {"cursor", "json", cursor.fullPath()},
        {"copilot", "json", copilot.fullPath()},
        {"kimi", "toml", (home / ".kimi-code/config.toml").string()},
        {"traecli", "yaml", ConfigInstaller::traecliConfigPath()},
        {"hermes", "yaml", ConfigInstaller::hermesConfigPath()},
        {"zcode", "json", ConfigInstaller::zcodeConfigPath()},
    };
    std::string list;
    for (const auto& file : files) {
        for (const std::string& part : file)
            list += part + "\n";
        // The older entry is gone, not kept beside the new one.
        EXPECT_EQ(readFile(file[2]).find("\\\"" + bridge()), std::string::npos) << file[0];
        EXPECT_EQ(readFile(file[2]).find("\"" + bridge()), std::string::npos) << file[0];
    }
    const testing::PythonResult result = testing::runPython(kRunEveryCommand, {list});
    ASSERT_EQ(result.status, 0) << result.output;
    std::size_t lines = 0;
    std::istringstream output(result.output);
    for (std::string line; std::getline(output, line);) {
        if (line.empty())
            continue;
        ++lines;
        const std::string source = line.substr(0, line.find(' '));
        if (line == source + " True")
            continue;
        // "hermes 0 --source|hermes|": the stand-in ran and was told whose event it is.
        EXPECT_TRUE(line.starts_with(source + " 0 --source|" + source + "|")) << line;
    }
    EXPECT_GT(lines, files.size() * 2) << result.output;
    for (const auto& file : files)
        EXPECT_NE(result.output.find(file[0] + " True"), std::string::npos) << result.output;
}

TEST_F(HookCommandQuotingTests, OlderSpellingsAndTheNewOneAreAllOurs) {
    const std::vector<std::string> spellings = {
        ConfigInstaller::bridgeHookCommand("gemini", bridge()),
        olderCommand("gemini"),
        "sh -c " + shellQuoted(ConfigInstaller::bridgeHookCommand("gemini", bridge())),
    };
    for (const std::string& command : spellings)
        EXPECT_TRUE(HookId::isOurs(command)) << command;
    for (const std::string& command :
         {ConfigInstaller::bridgeHookCommand("traecli", bridge()), olderCommand("traecli")})
        EXPECT_TRUE(ConfigInstaller::isOurTraecliInjectedCommand(command, "traecli")) << command;
}

} // namespace
} // namespace vidav
