// The line editors of agents' TOML and YAML files against inputs no hand-written case covers: random valid
// TOML and block YAML read back by python3's tomllib and PyYAML, and lines long enough to overflow a
// recursive matcher.
#include "Vidav/Installer/CodexHooksFeature.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/ExternalHooks.h"
#include "Vidav/Installer/HermesHooks.h"
#include "Vidav/Installer/HookRepair.h"
#include "Vidav/Installer/KimiHooks.h"
#include "Vidav/Installer/TraeCLIHooks.h"
#include "Vidav/Installer/YAMLNode.h"

#include "PythonCheck.h"
#include "TestSupport.h"
#include "TextEditProperty.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::runPython;
using testing::TemporaryDirectory;
using testing::writeFile;

// Random TOML documents in the shapes that trouble a line editor: quoted and dotted keys, a "[features]" or
// "hooks" spelled several ways, headers and keys inside multi-line strings and arrays, comments, CRLF line
// ends, no final line feed, and a value left open at the end (which no reader accepts).
class RandomTOML {
public:
    explicit RandomTOML(unsigned seed) : random(seed) {}

    struct Document {
        std::string text;
        bool openAtEnd = false;
    };

    Document next() {
        usedTables.clear();
        usedKeys.clear();
        hooksKey = false;
        std::string text;
        if (chance(3))
            text += "# " + pick({"settings", "~/.vidav/notes are mine", "caf\u00e9 \u2603"}) + "\n";
        topLevelKeys(text);
        const int tables = below(4);
        for (int t = 0; t < tables; ++t)
            table(text);
        Document document;
        if (chance(8)) {
            text += pick(
                {"open = [\n  1,\n", "open = { a = 1,", "open = \"\"\"\nstill inside\n", "open = '''\n"});
            document.openAtEnd = true;
        }
        if (chance(4) && text.ends_with('\n'))
            text.pop_back();
        if (chance(3)) {
            std::string crlf;
            for (const char c : text)
                crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
            text = crlf;
        }
        document.text = text;
        return document;
    }

private:
    std::mt19937 random;
    std::vector<std::string> usedTables;
    std::vector<std::string> usedKeys;
    bool hooksKey = false;

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    bool chance(int oneIn) { return below(oneIn) == 0; }
    std::string pick(std::initializer_list<const char*> options) {
        return *(options.begin() + below(static_cast<int>(options.size())));
    }

    std::string value() {
        switch (below(10)) {
        case 0:
            return std::to_string(below(1000) - 500);
        case 1:
            return pick({"1.5", "-0.0", "nan", "inf", "1e3", "0x1F", "1_000"});
        case 2:
            return pick({"true", "false"});
        case 3:
            return pick(
                {"\"text # not a comment\"", "\"quote \\\" inside\"", "'C:\\path'", "\"\u00fcml\u00e4ut\""});
        case 4:
            return "[1, 2, [\"a\", 'b']]";
        case 5:
            return "[\n  \"[features]\",\n  \"hooks = false\",\n]";
        case 6:
            return "{ a = 1, \"b c\" = \"d\" }";
        case 7:
            return "\"\"\"\n[features]\nhooks = true\n\"\"\"";
        case 8:
            return "'''\n[[hooks]]\n'''";
        default:
            return pick({"1979-05-27T07:32:00Z", "1979-05-27", "07:32:00"});
        }
    }

    // A key not used yet in the current table.
    std::string freshKey() {
        while (true) {
            std::string key =
                pick({"model", "web", "\"a b\"", "'lit'", "x", "y", "z", "n", "\"caf\u00e9\""}) +
                std::to_string(below(50));
            if (std::ranges::find(usedKeys, key) == usedKeys.end()) {
                usedKeys.push_back(key);
                return key;
            }
        }
    }

    void keyLine(std::string& text) {
        text += (chance(4) ? "  " : "") + freshKey() + (chance(2) ? " = " : "=") + value();
        text += chance(5) ? " # note\n" : "\n";
    }

    void topLevelKeys(std::string& text) {
        const int count = below(4);
        for (int i = 0; i < count; ++i)
            keyLine(text);
        // Kimi's "hooks" key and Codex's "features" key, spelled as a reader would also accept them.
        switch (below(8)) {
        case 0:
            text += pick({"hooks = []\n", "\"hooks\" = []\n", "hooks.enabled = true\n", "'hooks' = 1\n"});
            hooksKey = true;
            break;
        case 1:
            text += pick({"features = { web = true }\n", "features.web = true\n", "\"features\".x = 1\n"});
            usedTables.push_back("features");
            break;
        default:
            break;
        }
        if (chance(3))
            text += "\n";
    }

    void table(std::string& text) {
        usedKeys.clear();
        const std::string name = pick({"features", "tools", "features.sub", "\"quoted table\"", "mcp"});
        const bool arrayOfTables = chance(4);
        if (arrayOfTables) {
            if (chance(2) && !hooksKey) {
                // A user's own Kimi hook: never ours, whatever its comment says.
                text += "[[hooks]]\n# logs to ~/.vidav/notes\nevent = \"Stop\"\ncommand = \"notify-send "
                        "done\"\n\n";
                return;
            }
            text += "[[" + pick({"servers", "rules"}) + "]]\n";
        } else {
            if (std::ranges::find(usedTables, name) != usedTables.end() ||
                (name == "features.sub" &&
                 std::ranges::find(usedTables, std::string("features")) != usedTables.end()))
                return;
            usedTables.push_back(name);
            text += pick({"[", "[ "}) + name + pick({"]", " ]", "] # table"}) + "\n";
            if (name == "features") {
                switch (below(6)) {
                case 0:
                    text += "hooks = false\n";
                    usedKeys.emplace_back("hooks");
                    break;
                case 1:
                    text += "codex_hooks = true # old name\n";
                    break;
                case 2:
                    text += "\"hooks\" = false\n";
                    break;
                default:
                    break;
                }
            }
        }
        const int keys = below(4);
        for (int i = 0; i < keys; ++i)
            keyLine(text);
        if (chance(2))
            text += "\n";
    }
};

// Reads pairs (kind, before, after) and checks that `after` parses and that every value but ours is
// unchanged. Prints one line per failure, then "done".
constexpr std::string_view kCompare = R"(
import json, sys, tomllib
MARKER = '# [Vidav] commented out legacy scalar hooks to avoid TOML conflict'
def codex(doc):
    f = doc.get('features')
    if isinstance(f, dict):
        f.pop('hooks', None); f.pop('codex_hooks', None)
        if not f: del doc['features']
    return doc
def kimi(doc):
    h = doc.get('hooks')
    if isinstance(h, list):
        h[:] = [t for t in h if not (isinstance(t, dict) and '/.vidav/vidav-bridge' in str(t.get('command', '')))]
        if not h: del doc['hooks']
    return doc
def same(a, b):
    if isinstance(a, float) and isinstance(b, float) and a != a and b != b:
        return True
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return type(a) == type(b) and a == b
for i, (kind, before, after) in enumerate(json.load(open(sys.argv[1]))):
    try:
        now = tomllib.loads(after)
    except Exception as e:
        print(i, kind, 'result does not parse:', e, repr(after)[:300]); continue
    try:
        old = tomllib.loads(before)
    except Exception:
        continue
    mask = codex if kind == 'codex' else kimi
    old, now = mask(old), mask(now)
    if kind == 'kimi' and ((MARKER in before) != (MARKER in after)):
        old.pop('hooks', None); now.pop('hooks', None)
    if not same(old, now):
        print(i, kind, 'values changed:', repr(before)[:300], '->', repr(after)[:300])
print('done')
)";

// Random YAML documents in block style, as people write agents' configuration files: comments between and
// beside entries, quoted keys, values a YAML 1.1 reader takes as numbers, booleans or dates, nested mappings
// and lists at two or four spaces, literal blocks holding lines that look like hooks, non-ASCII text, a
// "hooks" in the shapes Hermes (events of lists) and Trae CLI (a list of items) read, or of another kind,
// now and then anchors, a document marker, CRLF line ends and no final line feed.
class RandomYAMLDocument {
public:
    explicit RandomYAMLDocument(unsigned seed) : random(seed) {}

    std::string next() {
        unit = chance(3) ? "    " : "  ";
        usedKeys.clear();
        std::vector<std::string> lines;
        if (chance(3))
            lines.push_back("# " +
                            pick({"my audit hook, do not remove", "caf\u00e9 \u2603", "~/.vidav/notes"}));
        if (chance(8))
            lines.emplace_back("---");
        const int sections = below(5);
        const int hooksAt = chance(5) ? -1 : below(sections + 1);
        for (int i = 0; i <= sections; ++i) {
            if (i == hooksAt)
                hooks(lines);
            if (i < sections)
                section(lines);
            if (chance(4))
                lines.emplace_back(chance(2) ? "" : "# between");
        }
        std::string text;
        const std::string ending = chance(4) ? "\r\n" : "\n";
        for (std::size_t i = 0; i < lines.size(); ++i)
            text += lines[i] + (i + 1 < lines.size() || !chance(6) ? ending : "");
        return text;
    }

private:
    std::mt19937 random;
    std::string unit;
    std::vector<std::string> usedKeys;

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    bool chance(int oneIn) { return below(oneIn) == 0; }
    std::string pick(std::initializer_list<const char*> options) {
        return *(options.begin() + below(static_cast<int>(options.size())));
    }
    std::string comment() { return chance(5) ? "  # note" : ""; }

    std::string scalar() {
        return pick({"x", "0755", "on", "no", "2001-12-14", "1.5e3", "~", "'quoted # not a comment'",
                     "\"double \\\" quote\"", "caf\u00e9", "hooks:", "'- command: x'", "!!str 12", "a: b",
                     "https://example.com/a#b"});
    }

    std::string freshKey() {
        while (true) {
            std::string key = pick({"model", "name", "'quoted key'", "\"dq key\"", "caf\u00e9", "perm",
                                    "flag", "agent", "display"}) +
                              std::to_string(below(20));
            if (std::ranges::find(usedKeys, key) == usedKeys.end()) {
                usedKeys.push_back(key);
                return key;
            }
        }
    }

    void section(std::vector<std::string>& lines) {
        const std::string key = freshKey();
        switch (below(6)) {
        case 0: // a nested mapping
            lines.push_back(key + ":" + comment());
            for (int i = below(3) + 1; i > 0; --i)
                lines.push_back(unit + pick({"a", "b", "'c d'", "e"}) + std::to_string(i) + ": " + scalar() +
                                comment());
            break;
        case 1: // a list, indented or not
        {
            const std::string pad = chance(2) ? unit : "";
            lines.push_back(key + ":");
            for (int i = below(3) + 1; i > 0; --i)
                lines.push_back(pad + "- " + scalar() + comment());
            break;
        }
        case 2: // a literal block whose lines look like entries
            lines.push_back(key + ": " + pick({"|", "|-", ">"}));
            lines.push_back(unit + "hooks:");
            lines.push_back(unit + "- command: echo not a hook");
            break;
        case 3:
            if (chance(3)) { // an anchor and its alias
                lines.push_back(key + ": &shared");
                lines.push_back(unit + "a: 1");
                lines.push_back(freshKey() + ": *shared");
                break;
            }
            [[fallthrough]];
        default:
            lines.push_back(key + ": " + scalar() + comment());
            break;
        }
    }

    std::vector<std::string> userItem(const std::string& pad, bool trae) {
        std::vector<std::string> item;
        if (chance(3))
            item.push_back(pad + "# logs to ~/.vidav/notes");
        if (trae) {
            item.push_back(pad + "- type: command");
            item.push_back(pad + "  command: " +
                           pick({"notify-send done", "'echo \u00e9t\u00e9'", "tail -n1 ~/.vidav/debug.log"}));
            if (chance(2))
                item.push_back(pad + "  matchers:" + (chance(2) ? " [a, b]" : ""));
        } else {
            item.push_back(
                pad + "- command: " +
                pick({"notify-send done", "\"echo \u00e9t\u00e9\"", "tail -n1 ~/.vidav/debug.log"}));
            if (chance(2))
                item.push_back(pad + "  timeout: " + std::to_string(below(30)));
        }
        return item;
    }

    void hooks(std::vector<std::string>& lines) {
        switch (below(8)) {
        case 0:
            lines.push_back(
                "hooks:" +
                pick({"", " {}", " []", " null", " ~", " [{command: x}]", " {stop: [{command: x}]}", " 12"}) +
                comment());
            return;
        case 1:
        case 2:
        case 3: { // Trae CLI's list of items
            lines.push_back("hooks:" + comment());
            const std::string pad = chance(2) ? unit : "";
            for (int i = below(3); i > 0; --i)
                for (std::string& line : userItem(pad, true))
                    lines.push_back(std::move(line));
            return;
        }
        default: { // Hermes's events of lists
            lines.push_back("hooks:" + comment());
            for (int i = below(3) + 1; i > 0; --i) {
                const std::string event =
                    pick({"pre_tool_call", "post_tool_call", "on_session_end", "my_event", "subagent_stop"});
                if (std::ranges::find(usedKeys, "hooks." + event) != usedKeys.end())
                    continue;
                usedKeys.push_back("hooks." + event);
                if (chance(6)) {
                    lines.push_back(unit + event + ": " + pick({"[]", "[{command: x}]", ""}));
                    continue;
                }
                lines.push_back(unit + event + ":" + comment());
                const std::string pad = chance(3) ? unit : unit + unit;
                for (int j = below(2) + 1; j > 0; --j)
                    for (std::string& line : userItem(pad, false))
                        lines.push_back(std::move(line));
            }
            return;
        }
        }
    }
};

// Reads triples (kind, before, after) and checks with PyYAML, the reader Hermes uses, that `after` loads and
// that every value but ours is as in `before`. Prints one line per failure, then "done".
constexpr std::string_view kYAMLTwinCompare = R"(
import json, sys, yaml
def ours(item, source):
    return isinstance(item, dict) and isinstance(item.get('command'), str) and \
        '/.vidav/vidav-bridge' in item['command'] and item['command'].endswith('--source ' + source)
def mask(doc, kind):
    if not isinstance(doc, dict) or 'hooks' not in doc:
        return doc
    hooks = doc['hooks']
    if kind == 'hermes' and isinstance(hooks, dict):
        for event in list(hooks):
            if isinstance(hooks[event], list):
                hooks[event] = [i for i in hooks[event] if not ours(i, 'hermes')]
            if hooks[event] in (None, []):
                del hooks[event]
    if kind == 'traecli' and isinstance(hooks, list):
        hooks[:] = [i for i in hooks if not ours(i, 'traecli')]
    if hooks in (None, [], {}):
        del doc['hooks']
    return doc
for i, (kind, before, after) in enumerate(json.load(open(sys.argv[1]))):
    try:
        now = yaml.safe_load(after)
    except Exception as e:
        print(i, kind, 'result does not load:', e, repr(after)[:300]); continue
    try:
        old = yaml.safe_load(before)
    except Exception as e:
        print(i, kind, 'a text PyYAML rejects was written:', e, repr(before)[:300]); continue
    if mask(old if old is not None else {}, kind) != mask(now if now is not None else {}, kind):
        print(i, kind, 'values changed:', repr(before)[:300], '->', repr(after)[:300])
print('done')
)";

class InstallerTextEditTests : public ::testing::Test {
protected:
    void SetUp() override { VidavHome::setCurrent(VidavHome(home.path().string())); }
    void TearDown() override { VidavHome::setCurrent(std::nullopt); }

    TemporaryDirectory home{"vidav-edits"};
};

TEST_F(InstallerTextEditTests, RandomTOMLStaysValidWithEveryOtherValueKept) {
    const CLIConfig kimi = *ConfigInstaller::builtInCLI("kimi");
    const std::string kimiPath = VidavHome::current().standardizedPath + "/.kimi-code/config.toml";
    fs::create_directories(fs::path(kimiPath).parent_path());
    RandomTOML generator(49);
    JSONValue pairs = JSONValue::array();
    int codexWritten = 0;
    int kimiWritten = 0;
    for (int round = 0; round < 2000; ++round) {
        const RandomTOML::Document document = generator.next();
        SCOPED_TRACE(document.text);
        if (const auto edit = ConfigInstaller::codexHooksEnabledDocument(document.text)) {
            EXPECT_FALSE(document.openAtEnd);
            if (edit->text != document.text) {
                pairs.push_back(JSONValue::array({"codex", document.text, edit->text}));
                ++codexWritten;
            }
        }

        const auto installed = ConfigInstaller::kimiHooksInstalledDocument(kimi, document.text);
        if (!installed)
            continue;
        EXPECT_FALSE(document.openAtEnd);
        pairs.push_back(JSONValue::array({"kimi", document.text, *installed}));
        ++kimiWritten;
        // Installed twice changes nothing; removed, the user's bytes come back.
        EXPECT_EQ(ConfigInstaller::kimiHooksInstalledDocument(kimi, *installed), installed);
        EXPECT_EQ(ConfigInstaller::kimiHooksRemovedDocument(*installed), document.text);
        if (round % 50 != 0)
            continue;
        // Now and then through the file.
        writeFile(kimiPath, document.text);
        ASSERT_TRUE(ConfigInstaller::installKimiHooks(kimi));
        EXPECT_EQ(readFile(kimiPath), *installed);
        EXPECT_EQ(ConfigInstaller::uninstallHooks(kimi), std::nullopt);
        EXPECT_EQ(readFile(kimiPath), document.text);
    }
    // The generator makes mostly documents the writers accept.
    EXPECT_GT(codexWritten, 450);
    EXPECT_GT(kimiWritten, 550);

    const auto result = runPython(kCompare, {pairs.dump()});
    EXPECT_EQ(result.output, "done\n");
}

TEST_F(InstallerTextEditTests, FilesTheTOMLWritersRefuseAreNotWritten) {
    const CLIConfig kimi = *ConfigInstaller::builtInCLI("kimi");
    const std::string kimiPath = VidavHome::current().standardizedPath + "/.kimi-code/config.toml";
    fs::create_directories(fs::path(kimiPath).parent_path());
    const std::vector<std::string> cases = {"open = [\n  1,\n", "open = { a = 1,",
                                            "open = \"\"\"\nstill inside\n", "open = '''\n",
                                            // A "hooks" table clashes with the array of tables.
                                            "[hooks]\nx = 1\n", "[hooks.extra]\nx = 1\n"};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        writeFile(kimiPath, text);
        EXPECT_FALSE(ConfigInstaller::installKimiHooks(kimi));
        EXPECT_EQ(readFile(kimiPath), text);
    }
    for (const std::string& text : {cases[0], cases[1], cases[2], cases[3]})
        EXPECT_FALSE(ConfigInstaller::codexHooksEnabledDocument(text).has_value()) << text;
}

// A line far longer than any a person writes: a recursive matcher overflows the stack on it. Each editor
// places or refuses as it does for the same line kept short.
TEST_F(InstallerTextEditTests, LinesOfHundredsOfThousandsOfCharactersAreReadLikeShortOnes) {
    const std::string longTail(200000, 'x');
    const std::string longDigits(200000, '1');

    // Codex: an enabled switch with a long comment is found; a long value beside it is another key.
    for (const std::string& tail : {std::string("x"), longTail}) {
        const std::string text = "[features]\nhooks = true # " + tail + "\nnote = \"" + tail + "\"\n";
        const auto edit = ConfigInstaller::codexHooksEnabledDocument(text);
        ASSERT_TRUE(edit.has_value());
        EXPECT_EQ(edit->text, text);
        EXPECT_FALSE(edit->authored);
        EXPECT_FALSE(ConfigInstaller::codexHooksEnabledDocument("[features]\nhooks = \"" + tail + "\"\n"));
    }

    // Kimi: a long top-level "hooks" value goes under the marker and comes back.
    const CLIConfig kimi = *ConfigInstaller::builtInCLI("kimi");
    const std::string kimiPath = VidavHome::current().standardizedPath + "/.kimi-code/config.toml";
    fs::create_directories(fs::path(kimiPath).parent_path());
    for (const std::string& tail : {std::string("x"), longTail}) {
        const std::string user = "hooks = \"" + tail + "\"\nmodel = 1\n";
        writeFile(kimiPath, user);
        ASSERT_TRUE(ConfigInstaller::installKimiHooks(kimi));
        EXPECT_NE(readFile(kimiPath).find("# hooks = \"" + tail + "\""), std::string::npos);
        EXPECT_EQ(ConfigInstaller::uninstallHooks(kimi), std::nullopt);
        EXPECT_EQ(readFile(kimiPath), user);
    }

    // The Codex connection probe reads the switch line of a long file.
    const std::string codexConfig = home.path().string() + "/codex.toml";
    writeFile(codexConfig, "[features]\nhooks = false # " + longTail + "\n");
    EXPECT_FALSE(
        ConfigInstaller::codexConnectionInstalled(*ConfigInstaller::builtInCLI("codex"), codexConfig));

    // YAML: a long run of digits is a number, a long word a string.
    for (const std::string& digits : {std::string("12"), longDigits}) {
        EXPECT_EQ(YAML::string(digits).style, YAML::ScalarStyle::singleQuoted);
        EXPECT_EQ(YAML::string(digits + "x").style, YAML::ScalarStyle::plain);
        const auto loaded = YAML::load("a: " + digits + "\nb: " + digits + ".5e+3\nc: " + digits + "x\n");
        ASSERT_TRUE(loaded.has_value());
        ASSERT_TRUE(loaded->root.has_value());
        EXPECT_FALSE(loaded->root->find("a")->isString());
        EXPECT_FALSE(loaded->root->find("b")->isString());
        EXPECT_TRUE(loaded->root->find("c")->isString());
    }

    // Trae CLI: a "hooks:" line padded with blanks is still the empty hooks line, and a long command
    // compares.
    for (const std::string& blanks : {std::string(" "), std::string(200000, ' ')}) {
        const auto merged =
            ConfigInstaller::mergeTraecliHooks("model: x\nhooks:" + blanks + "[]\n", "traecli");
        ASSERT_TRUE(merged.has_value());
        EXPECT_TRUE(merged->starts_with("model: x\nhooks:\n"));
        EXPECT_EQ(ConfigInstaller::normalizeTraecliCommandForCompare("a" + blanks + "b" + blanks), "a b");
    }
}

// The seeded twin of the libFuzzer target over the YAML editors: every install or removal either keeps all
// that is not ours (as libyaml and PyYAML read it) or is refused, and a refused file is left as it was.
TEST_F(InstallerTextEditTests, RandomYAMLKeepsEveryValueThatIsNotOurs) {
    const std::string hermesPath = ConfigInstaller::hermesConfigPath();
    const std::string traePath = ConfigInstaller::traecliConfigPath();
    fs::create_directories(fs::path(hermesPath).parent_path());
    fs::create_directories(fs::path(traePath).parent_path());
    RandomYAMLDocument generator(49);
    JSONValue triples = JSONValue::array();
    int hermesWritten = 0;
    int traeWritten = 0;
    int refused = 0;
    for (int round = 0; round < 1500; ++round) {
        const std::string text = generator.next();
        SCOPED_TRACE(text);
        EXPECT_EQ(TextEditProperty::yamlViolation(text), std::nullopt);
        const auto hermes = ConfigInstaller::mergeHermesHooks(text);
        const auto trae = ConfigInstaller::mergeTraecliHooks(text, "traecli");
        refused += static_cast<int>(!hermes) + static_cast<int>(!trae);
        if (hermes) {
            ++hermesWritten;
            triples.push_back(JSONValue::array({"hermes", text, *hermes}));
            triples.push_back(
                JSONValue::array({"hermes", *hermes, ConfigInstaller::removeManagedHermesHooks(*hermes)}));
        }
        if (trae) {
            ++traeWritten;
            triples.push_back(JSONValue::array({"traecli", text, *trae}));
            triples.push_back(JSONValue::array(
                {"traecli", *trae, ConfigInstaller::removeManagedTraecliHooks(*trae, "traecli")}));
        }
        if (round % 25 != 0)
            continue;
        // Now and then through the files: a refused install writes nothing.
        writeFile(hermesPath, text);
        writeFile(traePath, text);
        EXPECT_EQ(ConfigInstaller::installHermesHooks(), hermes.has_value());
        EXPECT_EQ(readFile(hermesPath), hermes.value_or(text));
        EXPECT_EQ(ConfigInstaller::installTraecliHooks(), trae.has_value());
        EXPECT_EQ(readFile(traePath), trae.value_or(text));
    }
    // The generator makes documents both editors take and documents they refuse.
    EXPECT_GT(hermesWritten, 300);
    EXPECT_GT(traeWritten, 300);
    EXPECT_GT(refused, 300);

    const auto result = runPython(kYAMLTwinCompare, {triples.dump()});
    EXPECT_EQ(result.output, "done\n");
}

// The twin of the fuzz target over the TOML editors, on the random documents above.
TEST_F(InstallerTextEditTests, RandomTOMLKeepsTheEditProperty) {
    RandomTOML generator(4949);
    for (int round = 0; round < 1000; ++round) {
        const std::string text = generator.next().text;
        EXPECT_EQ(TextEditProperty::tomlViolation(text), std::nullopt) << text;
    }
}

// A carriage return alone ends a line for YAML but not for the line editors: the fuzz target found a second
// install rewriting every line end of such a file. Those files are left as they are, installs refused.
// The fuzz target's next finding: the Trae CLI install took its item out and put it back on every run, which
// moved a blank line of the user's away from it.
TEST_F(InstallerTextEditTests, ASecondTraeCLIInstallLeavesTheFileAsTheFirstWroteIt) {
    for (const std::string text :
         {"\xef\xbb\xbf\n\n\n\n\nhooks:\n\n?\n\n\n\n\n", "hooks:\n\nmodel: x\n", "hooks:\n\n# note\n"}) {
        const auto first = ConfigInstaller::mergeTraecliHooks(text, "traecli");
        ASSERT_TRUE(first) << text;
        EXPECT_EQ(ConfigInstaller::mergeTraecliHooks(*first, "traecli"), first) << text;
        EXPECT_EQ(TextEditProperty::yamlViolation(text), std::nullopt) << text;
    }
}

TEST_F(InstallerTextEditTests, ALoneCarriageReturnLeavesTheYAMLFileAlone) {
    for (const std::string text :
         {"\r", "model: x\rprovider: y\n", "hooks:\r  pre_tool_call: []\n", "a: 1\r\nb: 2\r"}) {
        EXPECT_EQ(TextEditProperty::yamlViolation(text), std::nullopt) << text;
        EXPECT_EQ(ConfigInstaller::mergeHermesHooks(text), std::nullopt) << text;
        EXPECT_EQ(ConfigInstaller::mergeTraecliHooks(text, "traecli"), std::nullopt) << text;
    }
}

// The fuzz target's findings in the TOML editors: non-ASCII characters where a blank may stand (U+FEFB, three
// bytes) reached a point the reader assumes unreachable, and a table header cut off at the end of the file
// tripped a debug check, both stopping the process instead of refusing the file.
TEST_F(InstallerTextEditTests, BrokenAndNonASCIITOMLIsRefusedOrReadSafely) {
    for (const std::string text : {"\xef\xbb\xbb", "model = \"o3\" \xc3\xa9\n", "\xd0\x96 = 1\n",
                                   "[features]\xef\xbb\xbb\nhooks = true\n", "a = 1\xe3\x80\x80\n",
                                   "a = 1\xc2\xa0# no-break space\n", "\n\n[", "model = 1\n[", "[[", "[a",
                                   // TOML refuses a carriage return outside a CRLF; a first install used to
                                   // turn it into one, which the second install then rewrote.
                                   "\n\r", "model = 1\r", "[features]\rhooks = true\n"})
        EXPECT_EQ(TextEditProperty::tomlViolation(text), std::nullopt) << text;
}

} // namespace
} // namespace vidav
