// The diagnostics archive as a user's support engineer gets it: a real zip read back by unzip and Python,
// made from a home full of secrets that must not reach it.
#include "Vidav/Diagnostics/DiagnosticsArchive.h"

#include "RedactionProperty.h"
#include "TestSupport.h"
#include "ZipMembers.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/JSONSortedKeys.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TemporaryDirectory;

/// Writes `contents` at `path`, making its folders first.
void writeFile(const fs::path& path, std::string_view contents) {
    fs::create_directories(path.parent_path());
    testing::writeFile(path, contents);
}

// Secrets planted in the home; none may appear in any file of the archive.
constexpr std::string_view apiKey = "sk-ant-api03-PLANTEDKEY0123456789";
constexpr std::string_view bearerToken = "PLANTEDBEARER0123456789";
constexpr std::string_view urlPassword = "plantedPassw0rd";
constexpr std::string_view githubToken = "ghp_PLANTEDTOKEN0123456789";
constexpr std::string_view prompt = "PLANTED PROMPT: fix the login page";

CapturedRun unzip(const std::vector<std::string>& arguments) {
    return runCaptured({"/usr/bin/unzip", arguments, environmentWith({})}, 20);
}

class DiagnosticsArchiveTests : public ::testing::Test {
protected:
    DiagnosticsArchiveTests() {
        sources.home = home.string();
        sources.now = TimePoint{std::chrono::seconds{1'798'516'800}};
        sources.timeStamp = "20261229-051500";
        sources.appVersion = "1.2";
        sources.appBuild = "34";
        sources.os = "Debian GNU/Linux 12 (bookworm), kernel 6.1.0";
        sources.locale = "en_US";
        sources.timeZone = "Europe/Ljubljana";
        sources.settings = JSONValue::object();
        sources.settings["smartSuppress"] = true;
        sources.socketPath = (home / "run" / "vidav.sock").string();
        sources.claudeConfigDir = (home / ".claude").string();
        sources.logFile = home / ".local" / "state" / "vidav" / "vidav.log";
        sources.osReleaseFile = home / "os-release";
        writeFile(sources.osReleaseFile, "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
        sources.kernel = "Linux 6.1.0 #1 SMP x86_64";
    }

    fs::path zipPath() const { return home / "Desktop" / "out.zip"; }

    /// The archive's members, with the top folder's name taken off.
    std::map<std::string, std::string> writeAndRead() {
        fs::create_directories(zipPath().parent_path());
        const auto written = DiagnosticsArchive::write(zipPath(), sources);
        EXPECT_TRUE(written.has_value()) << (written ? "" : written.error());
        const CapturedRun tested = unzip({"-t", zipPath().string()});
        EXPECT_EQ(tested.status, 0) << tested.standardOutput;
        std::map<std::string, std::string> files;
        const std::string top = "Quillmere-Diagnostics-20261229-051500/";
        for (const auto& [name, text] : testing::zipMembers(zipPath())) {
            EXPECT_TRUE(name.starts_with(top)) << name;
            if (name.size() > top.size() && name.back() != '/')
                files[name.substr(top.size())] = text;
        }
        return files;
    }

    TemporaryDirectory directory{"diagnostics-home"};
    fs::path home = directory.path() / "ann";
    DiagnosticsSources sources;
};

TEST_F(DiagnosticsArchiveTests, WithoutStateHoldsEmptyListsAndNoFileForMissingConfigurations) {
    const auto files = writeAndRead();
    EXPECT_EQ(files.at("state/sessions.json"), "[]");
    EXPECT_EQ(files.at("state/hook-events.json"), "[]");
    EXPECT_EQ(files.at("state/socket.txt"), "path: ~/run/vidav.sock\nexists: false\n");
    EXPECT_EQ(files.at("logs/os-version.txt"),
              "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\nLinux 6.1.0 #1 SMP x86_64\n");
    for (const auto& [name, text] : files)
        EXPECT_FALSE(name.starts_with("configs/") || name.starts_with("logs/crash-reports/")) << name;

    // The metadata's eight keys, sorted, the socket under "~".
    const JSONValue metadata = *parseJSON(files.at("metadata.json"));
    std::vector<std::string> keys;
    for (auto it = metadata.begin(); it != metadata.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"appBuild", "appVersion", "exportedAt", "locale", "os",
                                              "settings", "socketPath", "timeZone"}));
    EXPECT_EQ(metadata["exportedAt"], "2026-12-29T04:00:00Z");
    EXPECT_EQ(metadata["socketPath"], "~/run/vidav.sock");
    EXPECT_EQ(metadata["settings"]["smartSuppress"], true);

    // The listing names only the one folder and what is in it.
    const CapturedRun listed = unzip({"-l", zipPath().string()});
    EXPECT_NE(listed.standardOutput.find("Quillmere-Diagnostics-20261229-051500/metadata.json"),
              std::string::npos);
    const std::string entries = listed.standardOutput.substr(listed.standardOutput.find('\n'));
    EXPECT_EQ(entries.find(home.string()), std::string::npos) << entries;
}

TEST_F(DiagnosticsArchiveTests, RedactsEveryCopiedFileAndKeepsOnlyTheNewestCrashReports) {
    // Claude's settings as a user edits them: comments, secrets in several shapes, paths in the home.
    writeFile(home / ".claude" / "settings.json",
              "// the user's own notes\n{\n  \"model\": \"opus\", /* inline */\n"
              "  \"env\": {\"ANTHROPIC_API_KEY\": \"" +
                  std::string(apiKey) +
                  "\"},\n"
                  "  \"mcpServers\": {\"docs\": {\"url\": \"https://bob:" +
                  std::string(urlPassword) +
                  "@mcp.example.org/x\",\n"
                  "     \"headers\": {\"X-Trace\": \"Bearer " +
                  std::string(bearerToken) +
                  "\"}}},\n"
                  "  \"statusLine\": {\"command\": \"" +
                  home.string() +
                  "/bin/line\"},\n"
                  "  \"apiKeyHelper\": \"" +
                  std::string(githubToken) + "\"\n}\n");
    writeFile(home / ".codex" / "hooks.json", "{ \"hooks\": [ oops ");
    writeFile(home / ".cursor" / "hooks.json",
              "[\"" + home.string() + "/x\", \"" + std::string(githubToken) + "\"]");
    writeFile(home / ".vidav" / "sessions.json",
              "[{\"sessionId\": \"abc\", \"cwd\": \"" + home.string() + "/src/app\", \"lastUserPrompt\": \"" +
                  std::string(prompt) +
                  "\", \"claudeAgentListIdentity\": {\"profile\": \"work\", \"n\": 1}}]");

    // Seven reports of ours (one in the display name's capitalisation), one of another process.
    const fs::path reports = home / ".vidav" / "crash-reports";
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(48);
    for (int k = 0; k < 7; ++k) {
        const fs::path report = reports / ((k == 6 ? "Quillmere-" : "vidav-") + std::string(11, '0') +
                                           std::to_string(k) + "-42.crash");
        writeFile(report,
                  "crashed in " + home.string() + "/src with Bearer " + std::string(bearerToken) + "\n");
        fs::last_write_time(report, base + std::chrono::hours(k));
    }
    writeFile(reports / "other-9.crash", "not ours");

    // The log file: a line older than two hours is left out; the journal stand-in prints a home path and a
    // token.
    writeFile(sources.logFile.string() + ".1", "2026-12-29T01:00:00Z info [Old] too old\n"
                                               "2026-12-29T03:30:00Z info [Shell] started in " +
                                                   home.string() + "\n");
    writeFile(sources.logFile, "2026-12-29T03:59:00Z error [Hook] Authorization: Bearer " +
                                   std::string(bearerToken) + "\n  continued\n");
    sources.logCommand = {"/bin/sh",
                          {"-c", "echo \"journal: $0/.claude and file://$0/Desktop and Bearer $1\"",
                           home.string(), std::string(bearerToken)},
                          environmentWith({})};

    // Cards and events as the application gives them.
    SessionMap cards;
    SessionSnapshot card(std::nullopt, VidavClock::system());
    card.cwd = home.string() + "/src/app";
    card.model = "opus";
    card.cliPid = 4242;
    cards.emplace("0123456789abcdef", card);
    DiagnosticHookEvent event;
    event.eventName = "UserPromptSubmit";
    event.sessionId = "0123456789abcdefghij";
    event.payloadKeys = {"prompt", "session_id"};
    event.promptPreview = std::string(prompt);
    sources.sessions = [&] { return DiagnosticsArchive::sessionSummaries(cards); };
    sources.hookEvents = [&] { return DiagnosticsArchive::hookEventRecords({event}); };

    // An older file at the destination is replaced.
    writeFile(zipPath(), "an older export");
    const auto files = writeAndRead();

    const std::string claude = files.at("configs/claude-settings.json");
    EXPECT_EQ(claude.find("//"), claude.find("://")) << claude; // no comment is left, only the URL's slashes
    EXPECT_EQ(claude.find("/*"), std::string::npos);
    EXPECT_EQ(claude.back(), '\n');
    const JSONValue settings = *parseJSON(claude);
    EXPECT_EQ(settings["env"]["ANTHROPIC_API_KEY"], "[redacted]");
    EXPECT_EQ(settings["mcpServers"]["docs"]["url"], "[redacted]");
    EXPECT_EQ(settings["mcpServers"]["docs"]["headers"]["X-Trace"], "[redacted]");
    EXPECT_EQ(settings["statusLine"]["command"], "~/bin/line");
    EXPECT_EQ(settings["apiKeyHelper"], "[redacted]");
    EXPECT_LT(claude.find("\"apiKeyHelper\""), claude.find("\"env\""));
    EXPECT_LT(claude.find("\"mcpServers\""), claude.find("\"model\""));

    EXPECT_EQ(files.at("configs/codex-hooks.json"), DiagnosticsArchive::unparsableNote);
    EXPECT_EQ(*parseJSON(files.at("configs/cursor-hooks.json")), *parseJSON("[\"~/x\", \"[redacted]\"]"));
    EXPECT_FALSE(files.contains("configs/gemini-settings.json"));
    EXPECT_EQ(*parseJSON(files.at("configs/persisted-sessions.json")),
              withSortedKeys(*parseJSON(
                  "[{\"sessionId\": \"abc\", \"cwd\": \"app\", \"claudeAgentListIdentity\": {\"n\": 1}}]")));

    const JSONValue summaries = *parseJSON(files.at("state/sessions.json"));
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0]["id"], "01234567");
    EXPECT_EQ(summaries[0]["cwd"], "app");
    EXPECT_EQ(summaries[0]["pid"], 4242);
    EXPECT_EQ(summaries[0]["status"], "idle");
    const JSONValue events = *parseJSON(files.at("state/hook-events.json"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["sessionId"], "0123456789ab");
    EXPECT_FALSE(events[0].contains("promptPreview"));
    // The payload's key names stay, though the key's own name holds "key".
    EXPECT_EQ(events[0]["payloadKeys"], *parseJSON(R"(["prompt", "session_id"])"));
    EXPECT_EQ(events[0]["timestamp"], "1970-01-01T00:00:00.000Z");

    std::vector<std::string> copied;
    for (const auto& [name, text] : files)
        if (name.starts_with("logs/crash-reports/")) {
            copied.push_back(name.substr(std::string_view("logs/crash-reports/").size()));
            EXPECT_EQ(text, "crashed in ~/src with Bearer [redacted]\n");
        }
    EXPECT_EQ(copied,
              (std::vector<std::string>{"Quillmere-000000000006-42.crash", "vidav-000000000002-42.crash",
                                        "vidav-000000000003-42.crash", "vidav-000000000004-42.crash",
                                        "vidav-000000000005-42.crash"}));

    const std::string log = files.at("logs/unified.log");
    EXPECT_EQ(log.find("too old"), std::string::npos);
    EXPECT_NE(log.find("started in ~\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Authorization: Bearer [redacted]\n  continued\n"), std::string::npos) << log;
    EXPECT_NE(log.find("journal: ~/.claude and ~/Desktop and Bearer [redacted]"), std::string::npos) << log;

    const std::string homeText = home.string();
    for (const auto& [name, text] : files)
        for (std::string_view secret :
             {apiKey, bearerToken, urlPassword, githubToken, prompt, std::string_view(homeText)})
            EXPECT_EQ(text.find(secret), std::string::npos) << name << " holds " << secret;
}

TEST_F(DiagnosticsArchiveTests, HoldsNoneOfTheSecretsOfEveryFormPlantedAndUnpacksOwnerOnly) {
    // Planted: a service password with an empty user, two bearer tokens side by side in JSON, header
    // secrets of three names in a hook command and in an MCP server's arguments and headers, and the stored
    // webhook URL in the log file and the journal.
    const std::string redisPassword = "hunter2-secret-pw";
    const std::string firstBearer = "abcdefgh12345678";
    const std::string secondBearer = "SECRETTOKEN123";
    const std::string apiToken = "tok-PLANTED-0123";
    const std::string apiKeyValue = "k3y-PLANTED-4567";
    const std::string googKey = "AIzaSyPLANTED-89ab";
    const std::string webhook = "https://hooks.example.net/services/T0PLANTED/B0PLANTED/x0PLANTEDsecretpath";
    sources.secrets = {webhook};
    writeFile(
        home / ".claude" / "settings.json",
        "{\"hooks\": {\"Stop\": [{\"hooks\": [{\"type\": \"command\", \"command\": \"curl -H 'X-Api-Token: " +
            apiToken + "' -H 'api-key: " + apiKeyValue +
            "' https://example.org\"}]}]},\n"
            " \"mcpServers\": {\"search\": {\"command\": \"npx\", \"args\": [\"remote\", \"--header\", "
            "\"X-Goog-Api-Key: " +
            googKey + "\"], \"headers\": {\"X-Goog-Api-Key\": \"" + googKey +
            "\"}},\n"
            "  \"cache\": {\"url\": \"redis://:" +
            redisPassword + "@cache.local:6379/0\"}}}\n");
    writeFile(sources.logFile,
              "2026-12-29T03:59:00Z error [Hook] sent {\"headers\":{\"Authorization\":\"Bearer " +
                  firstBearer + "\",\"Proxy-Authorization\":\"Bearer " + secondBearer +
                  "\"}}\n"
                  "2026-12-29T03:59:01Z error [Cache] redis://:" +
                  redisPassword +
                  "@cache.local:6379/0 refused\n"
                  "2026-12-29T03:59:02Z error [Webhook] posting to " +
                  webhook + " failed\n");
    sources.logCommand = {"/bin/sh",
                          {"-c", "echo \"journal: webhook $0 and X-Goog-Api-Key: $1\"", webhook, googKey},
                          environmentWith({})};

    const auto files = writeAndRead();
    for (const auto& [name, text] : files)
        for (const std::string& secret : {redisPassword, firstBearer, secondBearer, apiToken, apiKeyValue,
                                          googKey, webhook, std::string("T0PLANTED/B0PLANTED")})
            EXPECT_EQ(text.find(secret), std::string::npos) << name << " holds " << secret << ":\n" << text;
    const std::string log = files.at("logs/unified.log");
    EXPECT_NE(log.find("posting to [redacted] failed"), std::string::npos) << log;
    EXPECT_NE(log.find("redis://[redacted]@cache.local:6379/0 refused"), std::string::npos) << log;
    EXPECT_NE(log.find("\"Bearer [redacted]\",\"Proxy-Authorization\":\"Bearer [redacted]\""),
              std::string::npos)
        << log;

    // What unpacks is owner-only, as the archive is.
    const CapturedRun modes = runCaptured({"/usr/bin/python3",
                                           {"-c",
                                            "import sys, zipfile\n"
                                            "print(sorted({'%o' % (i.external_attr >> 16) for i in "
                                            "zipfile.ZipFile(sys.argv[1]).infolist()}))\n",
                                            zipPath().string()},
                                           environmentWith({})},
                                          20);
    EXPECT_EQ(modes.standardOutput, "['100600', '40700']\n") << modes.standardError;
}

// Credentials no fixed pattern finds, only a rule on the names and shapes around them, each with the text
// it stands in: planted in a hook's command, an MCP server's arguments and a log line.
struct PlantedForm {
    std::string_view secret;
    std::string text;
};
const std::vector<PlantedForm>& formsFoundByRule() {
    static const std::vector<PlantedForm> forms{
        {"AUTHFLAG01", "tool serve --auth=AUTHFLAG01 --port 8080"},
        {"TOKFLAG02", "tool serve --token TOKFLAG02 --verbose"},
        {"TOKFLAG03", "tool serve --token=TOKFLAG03"},
        {"APIKFLAG04", "tool serve --api-key 'APIKFLAG04'"},
        {"APIKFLAG05", "tool serve --api-key=APIKFLAG05"},
        {"CURLPASS06", "curl -u ann:CURLPASS06 https://example.org/x"},
        {"HOOKPATH07", "curl -d @msg.json https://hooks.example.com/services/T0HOOK/B0HOOK/HOOKPATH07"},
        {"COOKIE08", "curl -H 'Cookie: session=COOKIE08' https://example.org"},
        {"QTOKEN09", "fetch https://example.org/api?token=QTOKEN09&page=2"},
        {"QACCESS10", "fetch https://example.org/api?page=2&access_token=QACCESS10"},
        {"QKEY11", "fetch https://maps.example.org/v1?key=QKEY11#top"},
        {"GHTOK12", "GITHUB_TOKEN=GHTOK12 make release"},
        {"DEPLOYKEY13", "export DEPLOY_KEY=\"DEPLOYKEY13\"; ./ship"},
        {"NEXTLINE14", "X-Api-Key:\n    NEXTLINE14"},
        {"SQKEY15", "settings {'api_key': 'SQKEY15', 'retries': 3}"},
        {"PCTPASS16", "open https%3A%2F%2Fann%3APCTPASS16%40example.org%2Fx"},
        {"PCTHDR17", "redirect?h=X-Api-Key%3A%20PCTHDR17"},
        {"ESCJSON18", R"(payload "{\"api_key\": \"ESCJSON18\", \"n\": 1}")"},
        {"PEMBODY19", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEPEMBODY19\nAAAAPEMBODY19==\n"
                      "-----END OPENSSH PRIVATE KEY-----"},
        {"LOGHDR20", R"(sent {"headers": {"X-Custom": "tok_LOGHDR20", "Accept": "*/*"}})"},
    };
    return forms;
}

TEST_F(DiagnosticsArchiveTests, HoldsNoSecretOfTheFormsFoundByRuleAndKeepsTheNamesAroundThem) {
    JSONValue settings = JSONValue::object();
    JSONValue hooks = JSONValue::array();
    JSONValue arguments = JSONValue::array({"serve"});
    std::string log;
    int second = 0;
    for (const PlantedForm& form : formsFoundByRule()) {
        hooks.push_back(JSONValue{{"type", "command"}, {"command", form.text}});
        arguments.push_back(form.text);
        log += "2026-12-29T03:59:" + std::string(second < 10 ? "0" : "") + std::to_string(second) +
               "Z error [Hook] ran " + form.text + "\n";
        ++second;
    }
    settings["hooks"]["Stop"] = JSONValue::array({JSONValue{{"hooks", hooks}}});
    // An MCP server's entry: its arguments (every form, and flags whose value is the next argument), its
    // headers under names no rule knows, and a server keyed by a URL with its password.
    JSONValue server = JSONValue::object();
    server["command"] = "npx";
    for (const char* each : {"--token", "ARGTOKEN21", "-u", "ann:ARGPASS22", "--port", "8080"})
        arguments.push_back(each);
    server["args"] = arguments;
    server["headers"] = JSONValue{{"X-Custom", "tok_HEADEROBJ23"}, {"Cookie", "sid=HEADERCOOKIE24"}};
    settings["mcpServers"]["remote"] = server;
    settings["mcpServers"]["https://ann:KEYURLPASS25@mcp.example.org/x"] = JSONValue{{"type", "http"}};
    writeFile(home / ".claude" / "settings.json", settings.dump(2));
    writeFile(sources.logFile, log);

    const auto files = writeAndRead();
    std::vector<std::string> secrets{"ARGTOKEN21", "ARGPASS22", "HEADEROBJ23", "HEADERCOOKIE24",
                                     "KEYURLPASS25"};
    for (const PlantedForm& form : formsFoundByRule())
        secrets.emplace_back(form.secret);
    for (const auto& [name, text] : files)
        for (const std::string& secret : secrets)
            EXPECT_EQ(text.find(secret), std::string::npos) << name << " holds " << secret << ":\n" << text;

    // The names around the secrets stay for the reader: the headers' and the variables', the flags, the
    // hosts, and the words around them.
    const JSONValue copied = *parseJSON(files.at("configs/claude-settings.json"));
    const JSONValue& servers = copied["mcpServers"];
    EXPECT_EQ(servers["remote"]["headers"],
              (JSONValue{{"Cookie", "[redacted]"}, {"X-Custom", "[redacted]"}}));
    EXPECT_EQ(servers["remote"]["command"], "npx");
    const JSONValue& copiedArguments = servers["remote"]["args"];
    ASSERT_TRUE(copiedArguments.is_array());
    const auto tail = [&](std::size_t count) {
        return std::vector<JSONValue>(copiedArguments.end() - static_cast<std::ptrdiff_t>(count),
                                      copiedArguments.end());
    };
    EXPECT_EQ(tail(6),
              (std::vector<JSONValue>{"--token", "[redacted]", "-u", "[redacted]", "--port", "8080"}));
    EXPECT_EQ(copiedArguments[0], "serve");
    EXPECT_TRUE(servers.contains("https://[redacted]@mcp.example.org/x")) << servers.dump(2);
    const std::string& copiedLog = files.at("logs/unified.log");
    for (std::string_view kept :
         {"--auth=[redacted] --port 8080", "--token [redacted] --verbose", "--api-key '[redacted]'",
          "curl -u [redacted] https://example.org/x", "https://hooks.example.com/[redacted]",
          "'Cookie: [redacted]'", "?token=[redacted]&page=2", "&access_token=[redacted]\n",
          "?key=[redacted]#top", "GITHUB_TOKEN=[redacted] make release", "DEPLOY_KEY=\"[redacted]\"",
          "X-Api-Key:\n    [redacted]\n", "{'api_key': '[redacted]', 'retries': 3}",
          "-----BEGIN OPENSSH PRIVATE KEY-----[redacted]-----END OPENSSH PRIVATE KEY-----",
          R"({"headers": {"X-Custom": "[redacted]", "Accept": "[redacted]"}})"})
        EXPECT_NE(copiedLog.find(kept), std::string::npos) << kept << " in\n" << copiedLog;
}

TEST_F(DiagnosticsArchiveTests, RandomTextsWithEveryFormPlantedLeaveNoSecretInTheZipThroughEachOfItsPaths) {
    // Generated text with every form planted in it, through each path a text takes into the archive: the log
    // file and the journal (free text), a crash report, and a configuration (as a hook's command, as a
    // server's arguments, and under keys that name secrets); then the zip written and unpacked. The ordinary
    // texts, each after a form, stay as they are.
    const std::vector<std::string> pieces = {"\"",
                                             "'",
                                             "\\",
                                             ":",
                                             " ",
                                             "\n",
                                             "\\\n",
                                             "=",
                                             " = ",
                                             "{",
                                             "}",
                                             "key:",
                                             "Bearer",
                                             "--token",
                                             "-p",
                                             "mysql ",
                                             "\"auth\": ",
                                             "%0A",
                                             "abc",
                                             "-----BEGIN OPENSSH PRIVATE KEY-----",
                                             "Private-Lines: 2",
                                             "/"};
    const auto& forms = RedactionProperty::plantedForms();
    const auto& ordinary = RedactionProperty::ordinaryTexts();
    std::string ordinaryBetweenForms;
    for (std::size_t index = 0; index < forms.size(); ++index)
        ordinaryBetweenForms += forms[index].text + "\n" + ordinary[index % ordinary.size()] + "\n";
    for (unsigned seed = 0; seed < 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::string text;
        for (int count = std::uniform_int_distribution<int>(0, 60)(random); count > 0; --count)
            text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        const std::string planted = RedactionProperty::plantedAround(text, forms);

        writeFile(sources.logFile, "2026-12-29T03:59:00Z error [Hook] ran " + planted + "\n" +
                                       "2026-12-29T03:59:30Z info [Shell] " + ordinaryBetweenForms);
        const fs::path plantedFile = directory.path() / "journal.txt";
        writeFile(plantedFile, planted);
        sources.logCommand = {"/bin/cat", {plantedFile.string()}, environmentWith({})};
        const fs::path reports = home / ".vidav" / "crash-reports";
        fs::remove_all(reports);
        writeFile(reports / "vidav-000000000001-42.crash", "Signal: 11 (SIGSEGV)\n" + planted);
        JSONValue settings = *parseJSON(R"({"pwd": "PLANTEDCONFIGPWD", "DB_PASS": "PLANTEDCONFIGDBPASS",
            "auth": {"user": "ann", "value": "PLANTEDCONFIGAUTH"},
            "cookies": [{"name": "sid", "value": "PLANTEDCONFIGCOOKIE"}], "model": "opus",
            "mcpServers": {"db": {"command": "mysql", "args": ["-u", "root", "-pPLANTEDCONFIGMYSQL"]}}})");
        settings["hooks"]["Stop"] = JSONValue::array(
            {JSONValue{{"hooks", JSONValue::array({JSONValue{{"type", "command"}, {"command", planted}}})}}});
        JSONValue arguments = JSONValue::array();
        for (const auto& form : forms)
            arguments.push_back(form.text);
        settings["mcpServers"]["s"]["args"] = std::move(arguments);
        writeFile(home / ".claude" / "settings.json", "// the user's notes\n" + settings.dump(2));

        const auto files = writeAndRead();
        for (const char* name : {"logs/unified.log", "logs/crash-reports/vidav-000000000001-42.crash",
                                 "configs/claude-settings.json"})
            EXPECT_TRUE(files.contains(name)) << name;
        for (const auto& [name, contents] : files) {
            EXPECT_EQ(RedactionProperty::leftSecret(text, contents, forms), std::nullopt) << name;
            EXPECT_EQ(contents.find("PLANTEDCONFIG"), std::string::npos) << name << ":\n" << contents;
        }
        const JSONValue copied = *parseJSON(files.at("configs/claude-settings.json"));
        EXPECT_EQ(copied["model"], "opus");
        EXPECT_EQ(copied["auth"], "[redacted]");
        const std::string& log = files.at("logs/unified.log");
        for (const std::string& each : ordinary)
            EXPECT_NE(log.find("\n" + each + "\n"), std::string::npos) << each;
    }
}

TEST_F(DiagnosticsArchiveTests, TakesOnlyReportFilesOfItsOwnNamingAndNothingALinkLeadsTo) {
    // The user's private key, and links to it named as reports are; a FIFO and a folder named so too.
    const std::string privateWords = "PLANTED-PRIVATE-WORDS";
    writeFile(home / ".ssh" / "id_ed25519", "key material " + privateWords + "\n");
    const fs::path reports = home / ".vidav" / "crash-reports";
    fs::create_directories(reports);
    fs::create_symlink(home / ".ssh" / "id_ed25519", reports / "vidav-000000000009-42.crash");
    fs::create_symlink(home / ".ssh", reports / "vidav-000000000008-42.crash");
    ASSERT_EQ(::mkfifo((reports / "vidav-000000000007-42.crash").c_str(), 0600), 0);
    fs::create_directories(reports / "vidav-000000000006-42.crash");
    writeFile(reports / "vidav-notes.txt", "the user's notes " + privateWords + "\n");
    writeFile(reports / "vidav-000000000005-42.crash", "Signal: 11 (SIGSEGV)\n");
    // A hard link named like a report, newest of all: the user's .netrc, and a report of our own that a
    // second name shares.
    writeFile(home / ".netrc", "machine example.org login ann password " + privateWords + "\n");
    fs::create_hard_link(home / ".netrc", reports / "vidav-000000000010-42.crash");
    writeFile(reports / "vidav-000000000011-42.crash", "Signal: 6 " + privateWords + "\n");
    fs::create_hard_link(reports / "vidav-000000000011-42.crash", home / "kept-aside.crash");
    // A report that another user owns, where the tests may hand one over.
    if (::geteuid() == 0) {
        writeFile(reports / "vidav-000000000012-42.crash", "Signal: 4 " + privateWords + "\n");
        ASSERT_EQ(::chown((reports / "vidav-000000000012-42.crash").c_str(), 65534, 65534), 0);
    }

    const auto files = writeAndRead();
    std::vector<std::string> copied;
    for (const auto& [name, text] : files) {
        EXPECT_EQ(text.find(privateWords), std::string::npos) << name;
        if (name.starts_with("logs/crash-reports/"))
            copied.push_back(name);
    }
    EXPECT_EQ(copied, std::vector<std::string>{"logs/crash-reports/vidav-000000000005-42.crash"});
}

TEST_F(DiagnosticsArchiveTests, TheRunningSystemsSourcesReadTheHomeTheApplicationReads) {
    // The application's home is not the password database's: Codex's hooks and the sessions file are read
    // from it, and its paths become "~".
    writeFile(home / ".codex" / "hooks.json",
              "{\"hooks\": {\"command\": \"" + home.string() + "/bin/hook\"}}");
    writeFile(home / ".vidav" / "sessions.json", "[{\"sessionId\": \"abc\"}]");
    VidavHome::setCurrent(VidavHome(home.string()));
    auto stored = std::make_shared<InMemorySettingsBackend>();
    stored->setValue("webhookURL", JSONValue("https://hooks.example.net/in/PLANTEDPATH"));
    SettingsStore::setDefaultsOverride(stored);
    DiagnosticsSources system = DiagnosticsSources::system(sources.now);
    SettingsStore::setDefaultsOverride(nullptr);
    VidavHome::setCurrent(std::nullopt);
    EXPECT_EQ(system.home, home.string());
    EXPECT_EQ(system.secrets, std::vector<std::string>{"https://hooks.example.net/in/PLANTEDPATH"});

    system.timeStamp = sources.timeStamp;
    system.logCommand = {};
    system.logFile = sources.logFile;
    std::map<std::string, std::string> files;
    for (const auto& entry : DiagnosticsArchive::entries(system))
        files[entry.name.substr(entry.name.find('/') + 1)] = entry.contents;
    ASSERT_TRUE(files.contains("configs/codex-hooks.json"));
    EXPECT_NE(files.at("configs/codex-hooks.json").find("~/bin/hook"), std::string::npos)
        << files.at("configs/codex-hooks.json");
    EXPECT_TRUE(files.contains("configs/persisted-sessions.json"));
}

TEST_F(DiagnosticsArchiveTests, ReportsWhyTheZipCouldNotBeWrittenAndLeavesNothingBehind) {
    const fs::path destination = home / "missing" / "out.zip";
    const auto written = DiagnosticsArchive::write(destination, sources);
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().find(destination.parent_path().string()), std::string::npos) << written.error();
    EXPECT_FALSE(fs::exists(destination.parent_path()));

    // A journal that cannot start says so in the log, and the export goes on.
    sources.logCommand = {(home / "no-such-journal").string(), {}, {}};
    const auto files = writeAndRead();
    EXPECT_NE(files.at("logs/unified.log").find("error: "), std::string::npos)
        << files.at("logs/unified.log");
}

TEST_F(DiagnosticsArchiveTests, AGigabyteLogGivesItsRecentTailWithinTheShare) {
    // Each log is a gigabyte of hole (the file system keeps no blocks for it), then real lines; only its tail
    // may be read, and what the seek cuts is left out whole. A share of 64 KiB keeps the texts small.
    const std::string recent = "2026-12-29T03:10:00Z info [Shell] recent\n  continued\n"
                               "2026-12-29T03:59:00Z info [Hook] newest\n";
    const std::string old = "2026-12-29T01:00:00Z info [Old] too old\n";
    constexpr std::size_t share = 64 * 1024;
    std::string flood; // more recent lines than the share holds
    while (flood.size() < share + share / 4)
        flood += "2026-12-29T03:30:00Z debug [Scan] line " + std::to_string(flood.size()) + "\n";
    const std::string unended(std::size_t{3} << 20, 'x'); // one line without a newline, past a seek block
    struct Case {
        std::string name;
        std::string tail;        ///< after the hole, in the current log
        std::string rotatedTail; ///< after the hole, in the rotated log; none when empty
        std::string expected;    ///< the lines kept; for the flood, the newest share's worth of it
    };
    const std::vector<Case> cases{
        {"recent lines after old ones", "junk\n" + old + recent, "", recent},
        {"recent lines only", recent, "", recent},
        {"the rotated log's recent lines first", recent, old + "2026-12-29T02:30:00Z info [Shell] rotated\n",
         "2026-12-29T02:30:00Z info [Shell] rotated\n" + recent},
        {"more than the share: the rotated log left out", old + flood, recent, flood},
        {"no newline in the last blocks", unended, "", ""},
        {"times out of order: the lines after the newest old one",
         recent + old + "2026-12-29T03:00:00Z info x\n", "", "2026-12-29T03:00:00Z info x\n"},
    };
    const std::uintmax_t hole = std::uintmax_t{1} << 30;
    const auto write = [&](const fs::path& path, const std::string& tail) {
        fs::remove(path);
        writeFile(path, "");
        fs::resize_file(path, hole);
        std::ofstream(path, std::ios::binary | std::ios::app) << '\n' << tail;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(sources.logFile, c.tail);
        fs::remove(sources.logFile.string() + ".1");
        if (!c.rotatedTail.empty())
            write(sources.logFile.string() + ".1", c.rotatedTail);
        const std::string lines = DiagnosticsArchive::recentLogFileLines(sources.logFile, sources.now, share);
        if (c.expected != flood) {
            EXPECT_EQ(lines, c.expected);
            continue;
        }
        EXPECT_LE(lines.size(), share);
        EXPECT_GT(lines.size(), share - 100);
        EXPECT_TRUE(flood.ends_with(lines));
        EXPECT_TRUE(lines.starts_with("2026-12-29T03:30:00Z")) << lines.substr(0, 80);
    }

    // The archive's own member, from the same gigabyte log.
    write(sources.logFile, old + recent);
    fs::remove(sources.logFile.string() + ".1");
    std::string log;
    for (const auto& entry : DiagnosticsArchive::entries(sources))
        if (entry.name.ends_with("/logs/unified.log"))
            log = entry.contents;
    EXPECT_EQ(log, "== ~/.local/state/vidav/vidav.log ==\n" + recent);
    fs::remove(sources.logFile);
}

} // namespace
} // namespace vidav
