#include "Vidav/Installer/HermesHooks.h"

#include "Vidav/Installer/AgentFileRemoval.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/TraeCLIHooks.h"
#include "Vidav/Installer/YAMLNode.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace vidav::ConfigInstaller {

namespace {

const std::string kHermesSource = "hermes";

bool isBlankText(std::string_view text) {
    return std::ranges::all_of(text, [](unsigned char c) { return std::isspace(c) != 0; });
}

bool isOurHermesEntry(const YAML::Node& entry, const ManagedHookCommand& hook) {
    if (!entry.isMapping())
        return false;
    const YAML::Node* command = entry.find("command");
    return command != nullptr && command->isString() && hook.isOurs(command->text);
}

const std::vector<AgentHookEvent>& hermesRowEvents() {
    static const std::vector<AgentHookEvent> none;
    for (const CLIConfig& row : builtInCLIs())
        if (row.source == kHermesSource)
            return row.events;
    return none;
}

// The document's top-level mapping; absent when the tree could not write it back as it was.
std::optional<YAML::Node> loadMapping(const std::string& text) {
    const auto loaded = YAML::load(text);
    if (!loaded || !loaded->root || loaded->hasAnchorsOrComplexKeys || !loaded->root->isMapping())
        return std::nullopt;
    return *loaded->root;
}

// The document without anything of ours: our entries out of every event, then the events and the "hooks"
// left without a value, so that a text edit can be checked against the user's document.
YAML::Node hermesWithoutOurs(YAML::Node root, const ManagedHookCommand& hook) {
    YAML::Node* hooks = root.find("hooks");
    if (hooks == nullptr || !hooks->isMapping())
        return root;
    for (auto& [event, value] : hooks->entries)
        if (value.isSequence())
            std::erase_if(value.items,
                          [&](const YAML::Node& entry) { return isOurHermesEntry(entry, hook); });
    std::erase_if(hooks->entries, [](const auto& entry) {
        return entry.second.isNull() || (entry.second.isSequence() && entry.second.items.empty());
    });
    if (hooks->entries.empty())
        root.erase("hooks");
    return root;
}

// The lines of a YAML text, edited as text so that the user's comments, order and spelling stay: the
// content without line ends, the file's own line end and whether the last line has one.
struct HermesLines {
    std::vector<std::string> lines;
    std::string ending = "\n";
    bool finalLineEnd = true;

    static HermesLines of(std::string_view text) {
        HermesLines result;
        if (text.find("\r\n") != std::string_view::npos)
            result.ending = "\r\n";
        const std::string plain = YAML::withLineFeeds(text);
        result.finalLineEnd = plain.empty() || plain.ends_with('\n');
        std::size_t start = 0;
        while (start < plain.size()) {
            const std::size_t end = plain.find('\n', start);
            result.lines.push_back(plain.substr(start, end == std::string::npos ? end : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return result;
    }
    std::string text() const {
        std::string joined;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            joined += lines[i];
            if (i + 1 < lines.size() || finalLineEnd)
                joined += ending;
        }
        return joined;
    }
};

std::size_t hermesIndent(std::string_view line) {
    std::size_t count = 0;
    while (count < line.size() && line[count] == ' ')
        ++count;
    return count;
}

std::string_view hermesTrimmed(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

bool hermesIsContent(std::string_view line) {
    const std::string_view trimmed = hermesTrimmed(line);
    return !trimmed.empty() && !trimmed.starts_with('#');
}

bool hermesIsItem(std::string_view line) {
    const std::string_view trimmed = hermesTrimmed(line);
    return trimmed == "-" || trimmed.starts_with("- ");
}

// A block mapping key line "key:" followed by nothing, a comment or a value: the plain key and what follows
// the colon (trimmed, comment included). Absent for any other line.
std::optional<std::pair<std::string, std::string>> hermesKeyLine(std::string_view line) {
    const std::string_view trimmed = hermesTrimmed(line);
    const std::size_t colon = trimmed.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    if (colon + 1 < trimmed.size() && trimmed[colon + 1] != ' ' && trimmed[colon + 1] != '\t')
        return std::nullopt;
    const std::string_view key = trimmed.substr(0, colon);
    if (key.find_first_of("'\"#&*!|>[]{},?-") == 0 || key.find_first_of(" \t") != std::string_view::npos)
        return std::nullopt;
    return std::pair{std::string(key), std::string(hermesTrimmed(trimmed.substr(colon + 1)))};
}

enum class HermesValue { block, empty, other };
// What follows a key's colon: nothing or a comment (a block value or null), an empty value ("[]", "{}",
// "~", "null", with a comment), or anything else, which the text editor does not take apart.
HermesValue hermesValueKind(std::string_view rest) {
    if (rest.empty() || rest.starts_with('#'))
        return HermesValue::block;
    for (const std::string_view empty : {"[]", "{}", "~", "null"})
        if (rest.starts_with(empty)) {
            const std::string_view after = hermesTrimmed(rest.substr(empty.size()));
            if (after.empty() || (after.starts_with('#') && rest[empty.size()] == ' '))
                return HermesValue::empty;
        }
    return HermesValue::other;
}

// The key line rewritten with its empty value taken out, its comment kept.
std::string hermesBareKey(std::string_view line, std::string_view key, std::string_view rest) {
    const std::size_t hash = rest.find('#');
    // Appended piece by piece: GCC 12 at -O3 misreads a chain of string sums here (-Wrestrict).
    std::string bare(hermesIndent(line), ' ');
    bare.append(key).append(":");
    if (hash != std::string_view::npos)
        bare.append(" ").append(rest.substr(hash));
    return bare;
}

// The end of the value that starts on the line after `start`, a key at `indent`: the next content line less
// indented, or as indented and not a sequence item; blank and comment lines before it are not part of it.
std::size_t hermesValueEnd(const std::vector<std::string>& lines, std::size_t start, std::size_t indent) {
    std::size_t end = start + 1;
    std::size_t lastContent = start;
    for (; end < lines.size(); ++end) {
        if (!hermesIsContent(lines[end]))
            continue;
        const std::size_t lineIndent = hermesIndent(lines[end]);
        if (lineIndent < indent || (lineIndent == indent && !hermesIsItem(lines[end])))
            break;
        lastContent = end;
    }
    return lastContent + 1;
}

std::string hermesQuoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

std::vector<std::string> hermesEntryLines(std::size_t indent, long long timeout,
                                          const ManagedHookCommand& hook) {
    const std::string pad(indent, ' ');
    return {pad + "- command: " + hermesQuoted(hook.command), pad + "  timeout: " + std::to_string(timeout)};
}

// Whether the item starting at `start` (up to `end`) is ours, by its command.
bool hermesItemIsOurs(const std::vector<std::string>& lines, std::size_t start, std::size_t end,
                      const ManagedHookCommand& hook) {
    for (std::size_t i = start; i < end; ++i) {
        std::string_view trimmed = hermesTrimmed(lines[i]);
        if (i == start)
            trimmed = hermesTrimmed(trimmed.substr(1));
        if (trimmed.starts_with("command:"))
            return hook.isOurs(parseYAMLScalar(trimmed.substr(8)));
    }
    return false;
}

struct HermesEvent {
    std::string name;
    std::size_t keyLine = 0;
    std::size_t end = 0;
};

// The text editor: with `install`, our items out of each followed event and one put first in it (events the
// file lacks added at the end of "hooks"); without, our items out of every event. Emptied events and "hooks"
// go only on removal. Absent where the layout is not one the text editor can place lines in.
std::optional<std::string> hermesTextEdit(std::string_view text, bool install,
                                          const ManagedHookCommand& hook) {
    if (hasLoneCarriageReturn(text))
        return std::nullopt;
    HermesLines file = HermesLines::of(text);
    std::vector<std::string>& lines = file.lines;
    std::optional<std::size_t> hooksLine;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (hermesIsContent(lines[i]) && hermesIndent(lines[i]) == 0)
            if (const auto key = hermesKeyLine(lines[i]); key && key->first == "hooks")
                hooksLine = i;
    const auto followed = [](std::string_view name) {
        return std::ranges::any_of(hermesRowEvents(),
                                   [&](const AgentHookEvent& event) { return event.first == name; });
    };

    if (!hooksLine) {
        if (!install)
            return std::string(text);
        lines.emplace_back("hooks:");
        for (const auto& [event, timeout] : hermesRowEvents()) {
            lines.push_back("  " + event + ":");
            for (std::string& line : hermesEntryLines(2, timeout, hook))
                lines.push_back(std::move(line));
        }
        return file.text();
    }

    const auto hooksKey = *hermesKeyLine(lines[*hooksLine]);
    switch (hermesValueKind(hooksKey.second)) {
    case HermesValue::other:
        return std::nullopt;
    case HermesValue::empty:
        if (!install)
            return std::string(text);
        lines[*hooksLine] = hermesBareKey(lines[*hooksLine], "hooks", hooksKey.second);
        break;
    case HermesValue::block:
        break;
    }
    std::size_t hooksEnd = hermesValueEnd(lines, *hooksLine, 1);
    std::size_t eventIndent = 2;
    std::vector<HermesEvent> events;
    for (std::size_t i = *hooksLine + 1; i < hooksEnd; ++i) {
        if (!hermesIsContent(lines[i]))
            continue;
        if (events.empty())
            eventIndent = hermesIndent(lines[i]);
        if (hermesIndent(lines[i]) != eventIndent)
            continue;
        // A list item at the events' indent belongs to the event above it; before any event, "hooks" is a
        // list.
        if (hermesIsItem(lines[i])) {
            if (events.empty())
                return std::nullopt;
            continue;
        }
        const auto key = hermesKeyLine(lines[i]);
        if (!key)
            return std::nullopt;
        events.push_back({key->first, i, hermesValueEnd(lines, i, eventIndent)});
    }

    // Walk the events from the last, so that the line numbers of the earlier ones stay right.
    bool removedAny = false;
    std::vector<std::string> present;
    for (auto event = events.rbegin(); event != events.rend(); ++event) {
        present.push_back(event->name);
        const bool isFollowed = followed(event->name);
        if (install && !isFollowed)
            continue;
        const auto key = *hermesKeyLine(lines[event->keyLine]);
        const HermesValue kind = hermesValueKind(key.second);
        if (kind == HermesValue::other) {
            if (install)
                return std::nullopt;
            continue;
        }
        std::optional<std::size_t> itemIndent;
        std::vector<std::pair<std::size_t, std::size_t>> ours;
        for (std::size_t i = event->keyLine + 1; i < event->end; ++i) {
            if (!hermesIsContent(lines[i]))
                continue;
            if (!itemIndent) {
                if (!hermesIsItem(lines[i]))
                    return install ? std::nullopt : std::optional<std::string>(std::string(text));
                itemIndent = hermesIndent(lines[i]);
            }
            if (hermesIndent(lines[i]) != *itemIndent || !hermesIsItem(lines[i]))
                continue;
            const std::size_t itemEnd = hermesValueEnd(lines, i, *itemIndent + 1);
            if (hermesItemIsOurs(lines, i, std::min(itemEnd, event->end), hook))
                ours.emplace_back(i, std::min(itemEnd, event->end));
        }
        for (auto item = ours.rbegin(); item != ours.rend(); ++item)
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(item->first),
                        lines.begin() + static_cast<std::ptrdiff_t>(item->second));
        std::size_t removedLines = 0;
        for (const auto& [first, last] : ours)
            removedLines += last - first;
        removedAny = removedAny || !ours.empty();
        const std::size_t eventEnd = event->end - removedLines;
        if (install) {
            if (kind == HermesValue::empty)
                lines[event->keyLine] = hermesBareKey(lines[event->keyLine], key.first, key.second);
            const long long timeout =
                std::ranges::find(hermesRowEvents(), event->name, &AgentHookEvent::first)->second;
            const auto entry = hermesEntryLines(itemIndent.value_or(eventIndent + 2), timeout, hook);
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(event->keyLine + 1), entry.begin(),
                         entry.end());
        } else if (!ours.empty()) {
            const bool emptied = std::none_of(lines.begin() + static_cast<std::ptrdiff_t>(event->keyLine + 1),
                                              lines.begin() + static_cast<std::ptrdiff_t>(eventEnd),
                                              [](const std::string& line) { return hermesIsContent(line); });
            if (emptied)
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(event->keyLine),
                            lines.begin() + static_cast<std::ptrdiff_t>(eventEnd));
        }
    }
    if (install) {
        // Followed events the file does not name yet go after the last content line of "hooks".
        hooksEnd = hermesValueEnd(lines, *hooksLine, 1);
        std::vector<std::string> added;
        for (const auto& [event, timeout] : hermesRowEvents()) {
            if (std::ranges::find(present, event) != present.end())
                continue;
            added.push_back(std::string(eventIndent, ' ') + event + ":");
            for (std::string& line : hermesEntryLines(eventIndent + 2, timeout, hook))
                added.push_back(std::move(line));
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(hooksEnd), added.begin(), added.end());
    } else {
        if (!removedAny)
            return std::string(text);
        hooksEnd = hermesValueEnd(lines, *hooksLine, 1);
        const bool hooksEmptied = std::none_of(lines.begin() + static_cast<std::ptrdiff_t>(*hooksLine + 1),
                                               lines.begin() + static_cast<std::ptrdiff_t>(hooksEnd),
                                               [](const std::string& line) { return hermesIsContent(line); });
        if (hooksEmptied)
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*hooksLine),
                        lines.begin() + static_cast<std::ptrdiff_t>(hooksEnd));
        if (std::ranges::none_of(lines, [](const std::string& line) { return hermesIsContent(line); })) {
            // Nothing but ours was in it: the file stays a mapping.
            lines.emplace_back("{}");
            file.finalLineEnd = true;
        }
    }
    return file.text();
}

// Whether `edited` is `original` with only our entries changed: both load, and without ours they are equal.
bool hermesOnlyOursChanged(const YAML::Node& original, const std::string& edited,
                           const ManagedHookCommand& hook) {
    const auto after = loadMapping(YAML::withLineFeeds(edited));
    return after && YAML::sameTree(hermesWithoutOurs(original, hook), hermesWithoutOurs(*after, hook));
}

} // namespace

std::optional<std::string> mergeHermesHooks(std::string_view text) {
    return mergeHermesHooks(text, ManagedHookCommand(kHermesSource));
}

std::optional<std::string> mergeHermesHooks(std::string_view text, const ManagedHookCommand& hook) {
    const std::string plain = YAML::withLineFeeds(text);
    const auto root = isBlankText(plain) ? std::optional<YAML::Node>(YAML::mapping()) : loadMapping(plain);
    if (!root)
        return std::nullopt;
    if (const YAML::Node* hooks = root->find("hooks")) {
        if (!hooks->isMapping() && !hooks->isNull())
            return std::nullopt;
        if (hooks->isMapping())
            for (const auto& [event, timeout] : hermesRowEvents())
                if (const YAML::Node* list = hooks->find(event);
                    list && !list->isSequence() && !list->isNull())
                    return std::nullopt;
    }
    auto edited = hermesTextEdit(text, true, hook);
    if (!edited || !hermesOnlyOursChanged(*root, *edited, hook))
        return std::nullopt;
    // Each followed event must now start with our one entry.
    const auto after = loadMapping(YAML::withLineFeeds(*edited));
    const YAML::Node* hooks = after ? after->find("hooks") : nullptr;
    for (const auto& [event, timeout] : hermesRowEvents()) {
        const YAML::Node* list = hooks ? hooks->find(event) : nullptr;
        const auto ours = [&](const YAML::Node& entry) { return isOurHermesEntry(entry, hook); };
        if (!list || !list->isSequence() || list->items.empty() || !ours(list->items.front()) ||
            std::ranges::count_if(list->items, ours) != 1)
            return std::nullopt;
    }
    return edited;
}

std::string removeManagedHermesHooks(std::string_view text) {
    const std::string given(text);
    const std::string plain = YAML::withLineFeeds(text);
    if (isBlankText(plain))
        return given;
    const auto root = loadMapping(plain);
    if (!root)
        return given;
    const ManagedHookCommand hook(kHermesSource);
    const auto edited = hermesTextEdit(text, false, hook);
    if (!edited || *edited == given || !hermesOnlyOursChanged(*root, *edited, hook))
        return given;
    return *edited;
}

bool installHermesHooks() {
    const std::string path = hermesConfigPath();
    if (!std::filesystem::is_directory(std::filesystem::path(path).parent_path()))
        return true;
    return editYAMLFile(path, [](const std::string& text) { return mergeHermesHooks(text); });
}

std::optional<UninstallFailure> uninstallHermesHooks() {
    return removeFromAgentFile(agentDisplayName(kHermesSource), hermesConfigPath(), removeManagedHermesHooks,
                               [](std::string_view text) { return mentionsOurBridge(text, kHermesSource); });
}

} // namespace vidav::ConfigInstaller
