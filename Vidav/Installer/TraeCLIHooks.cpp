#include "Vidav/Installer/TraeCLIHooks.h"

#include "Vidav/Installer/AgentFileRemoval.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/YAMLNode.h"
#include "ZovirOrez/AgentFiles/AgentFile.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>

namespace vidav::ConfigInstaller {

namespace {

const std::string kTraecliSource = "traecli";

std::string_view trimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return lines;
        start = end + 1;
    }
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i > 0 ? "\n" : "") + lines[i];
    return text;
}

/// Whether every line of `text` ends in CRLF (and it has at least one line end).
bool traecliLinesEndInCRLF(std::string_view text) {
    std::size_t lineFeeds = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n')
            continue;
        if (i == 0 || text[i - 1] != '\r')
            return false;
        ++lineFeeds;
    }
    return lineFeeds > 0;
}

std::string withFinalLineFeed(std::string text) {
    if (!text.ends_with('\n'))
        text += '\n';
    return text;
}

std::size_t indentOf(std::string_view line) {
    std::size_t count = 0;
    while (count < line.size() && line[count] == ' ')
        ++count;
    return count;
}

bool isBlank(std::string_view line) {
    return trimBlanks(line).empty();
}
bool isTopLevel(std::string_view line) {
    return trimBlanks(line) == line;
}
bool isComment(std::string_view line) {
    return trimBlanks(line).starts_with("#");
}

// The end of the block that begins at `start` with indent `indent`: the next line at that indent that is not
// blank or a comment (another item, or a key beside the list), or the next less-indented line that is not
// blank.
std::size_t blockEnd(const std::vector<std::string>& lines, std::size_t start, std::size_t indent) {
    std::size_t end = start + 1;
    while (end < lines.size()) {
        const std::string& line = lines[end];
        const std::size_t lineIndent = indentOf(line);
        if (lineIndent == indent && trimBlanks(line).starts_with("- "))
            break;
        // A key at the item's own indent (the next top-level key after a list at the margin) is not part of
        // it.
        if (lineIndent == indent && !isBlank(line) && !isComment(line))
            break;
        if (lineIndent < indent && !isBlank(line))
            break;
        ++end;
    }
    return end;
}

const CLIConfig* traecliRow() {
    for (const CLIConfig& row : builtInCLIs())
        if (row.source == kTraecliSource)
            return &row;
    return nullptr;
}

long long largestTimeout() {
    long long largest = 0;
    if (const CLIConfig* row = traecliRow())
        for (const auto& [event, timeout] : row->events)
            largest = std::max(largest, timeout);
    return largest;
}

std::vector<std::string> traecliEvents() {
    std::vector<std::string> events;
    if (const CLIConfig* row = traecliRow())
        for (const auto& [event, timeout] : row->events)
            events.push_back(event);
    return events;
}

bool isOurItem(const YAML::Node& item, const ManagedHookCommand& source) {
    if (!item.isMapping())
        return false;
    const YAML::Node* command = item.find("command");
    return command != nullptr && command->isString() && source.isOurs(command->text);
}

// Whether a text loads with a top-level mapping whose "hooks" list holds exactly one item of ours.
bool holdsOneManagedItem(const std::string& text, const ManagedHookCommand& source) {
    const auto loaded = YAML::load(text);
    if (!loaded || !loaded->root || !loaded->root->isMapping() || loaded->root->entries.empty())
        return false;
    const YAML::Node* hooks = loaded->root->find("hooks");
    if (hooks == nullptr || !hooks->isSequence())
        return false;
    return std::ranges::count_if(hooks->items,
                                 [&](const YAML::Node& item) { return isOurItem(item, source); }) == 1;
}

bool isEmptyValue(const YAML::Node& node) {
    return node.isNull() || (node.isSequence() && node.items.empty()) ||
           (node.isMapping() && node.entries.empty());
}

enum class DocumentEdit { done, notThisAttempt, refused };

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Every run of white space as one space.
std::string collapsedWhitespace(std::string_view text) {
    std::string collapsed;
    collapsed.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isSpace(text[i])) {
            collapsed += text[i];
            continue;
        }
        collapsed += ' ';
        while (i + 1 < text.size() && isSpace(text[i + 1]))
            ++i;
    }
    return collapsed;
}

std::size_t skipSpaces(std::string_view text, std::size_t i) {
    while (i < text.size() && isSpace(text[i]))
        ++i;
    return i;
}

// A top-level "hooks:" line with nothing after it but an empty value ("[]", "{}", "null", "~") and a comment.
enum class HooksLine { other, bare, emptyValue };
HooksLine hooksLineKind(std::string_view line) {
    if (!line.starts_with("hooks:"))
        return HooksLine::other;
    std::size_t i = skipSpaces(line, 6);
    bool value = false;
    const std::string_view rest = line.substr(i);
    if (rest.starts_with('[') || rest.starts_with('{')) {
        const char close = rest.front() == '[' ? ']' : '}';
        const std::size_t after = skipSpaces(line, i + 1);
        if (after >= line.size() || line[after] != close)
            return HooksLine::other;
        i = after + 1;
        value = true;
    } else if (rest.starts_with("null") || rest.starts_with("~")) {
        i += rest.starts_with("null") ? 4 : 1;
        value = true;
    }
    i = skipSpaces(line, i);
    if (i < line.size() && line[i] != '#')
        return HooksLine::other;
    return value ? HooksLine::emptyValue : HooksLine::bare;
}

// The "hooks" list without our items, the rest as it was; a missing or null list reads as an empty one.
YAML::Node traecliWithoutOurs(YAML::Node root, const ManagedHookCommand& source) {
    YAML::Node* hooks = root.find("hooks");
    if (hooks == nullptr)
        return root;
    if (hooks->isNull())
        *hooks = YAML::sequence();
    if (hooks->isSequence())
        std::erase_if(hooks->items, [&](const YAML::Node& item) { return isOurItem(item, source); });
    return root;
}

std::optional<std::string> traecliTextRemoval(const std::string& given, const ManagedHookCommand& source);

} // namespace

std::string normalizeTraecliCommandForCompare(std::string_view command) {
    std::string text = collapsedWhitespace(command);
    const std::size_t first = text.find_first_not_of(' ');
    text = first == std::string::npos ? std::string()
                                      : text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (text.empty())
        return text;
    std::string program;
    std::string arguments;
    if (text.front() == '"') {
        const std::size_t close = text.find('"', 1);
        if (close != std::string::npos) {
            program = text.substr(1, close - 1);
            arguments = text.substr(close + 1);
        } else {
            program = text;
        }
    } else {
        const std::size_t space = text.find(' ');
        program = text.substr(0, space);
        arguments = space == std::string::npos ? std::string() : text.substr(space);
    }
    program = std::string(trimBlanks(program));
    arguments = std::string(trimBlanks(arguments));
    const std::string home = homeDir();
    if (program.starts_with("~/"))
        program = home + "/" + program.substr(2);
    if (program.starts_with(home + "/")) {
        std::string single;
        for (std::size_t i = 0; i < program.size(); ++i) {
            if (program.compare(i, 2, "//") == 0) {
                single += '/';
                ++i;
            } else {
                single += program[i];
            }
        }
        program = single;
    }
    if (arguments.empty())
        return program;
    return program + " " + collapsedWhitespace(arguments);
}

namespace {

// The spelling earlier versions wrote: the path in double quotes, "$", "`", "\\" and '"' escaped. Only read,
// so that such an entry is found and rewritten.
std::string doubleQuotedPath(std::string_view path) {
    std::string quoted = "\"";
    for (const char character : path) {
        if (character == '"' || character == '$' || character == '`' || character == '\\')
            quoted += '\\';
        quoted += character;
    }
    return quoted + "\"";
}

} // namespace

std::vector<std::string> expectedTraecliCommandCandidates(std::string_view source) {
    const std::string bridge = bridgeCommand();
    const std::string tail = " --source " + std::string(source);
    return {bridgeHookCommand(source, bridge), bridge + tail, doubleQuotedPath(bridge) + tail,
            "~/.vidav/vidav-bridge" + tail, "\"~/.vidav/vidav-bridge\"" + tail};
}

bool isOurTraecliInjectedCommand(std::string_view command, std::string_view source) {
    const std::string normalized = normalizeTraecliCommandForCompare(command);
    return std::ranges::any_of(expectedTraecliCommandCandidates(source), [&](const std::string& candidate) {
        return normalizeTraecliCommandForCompare(candidate) == normalized;
    });
}

ManagedHookCommand::ManagedHookCommand(std::string_view source)
    : command(bridgeHookCommand(source, bridgeCommand())),
      isOurs([source = std::string(source)](std::string_view text) {
          return isOurTraecliInjectedCommand(text, source);
      }) {}

ManagedHookCommand::ManagedHookCommand(const char* source) : ManagedHookCommand(std::string_view(source)) {}

ManagedHookCommand::ManagedHookCommand(const std::string& source)
    : ManagedHookCommand(std::string_view(source)) {}

ManagedHookCommand::ManagedHookCommand(std::string command, std::function<bool(std::string_view)> isOurs)
    : command(std::move(command)), isOurs(std::move(isOurs)) {}

std::string parseYAMLScalar(std::string_view raw) {
    const std::string_view text = trimBlanks(raw);
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
        // One pass: a doubled quote stands for one.
        const std::string_view quoted = text.substr(1, text.size() - 2);
        std::string inner;
        inner.reserve(quoted.size());
        for (std::size_t i = 0; i < quoted.size(); ++i) {
            if (quoted[i] == '\'' && i + 1 < quoted.size() && quoted[i + 1] == '\'')
                ++i;
            inner += quoted[i];
        }
        return inner;
    }
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        // One pass: an escaped backslash or quote stands for itself.
        const std::string_view quoted = text.substr(1, text.size() - 2);
        std::string inner;
        inner.reserve(quoted.size());
        for (std::size_t i = 0; i < quoted.size(); ++i) {
            if (quoted[i] == '\\' && i + 1 < quoted.size() && (quoted[i + 1] == '\\' || quoted[i + 1] == '"'))
                ++i;
            inner += quoted[i];
        }
        return inner;
    }
    return std::string(text);
}

std::optional<std::string> extractTraecliCommand(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const std::string_view trimmed = trimBlanks(line);
        if (trimmed.starts_with("command:"))
            return parseYAMLScalar(trimmed.substr(8));
    }
    return std::nullopt;
}

std::string normalizeTraecliHooksListIndentation(std::string_view text) {
    std::vector<std::string> lines = splitLines(YAML::withLineFeeds(text));
    const auto hooksLine = std::ranges::find_if(
        lines, [](const std::string& line) { return isTopLevel(line) && line.starts_with("hooks:"); });
    if (hooksLine == lines.end())
        return joinLines(lines);
    const std::size_t start = static_cast<std::size_t>(hooksLine - lines.begin()) + 1;
    auto endsBlock = [](const std::string& line) {
        return isTopLevel(line) && !isBlank(line) && !isComment(line) &&
               line.find(':') != std::string::npos && !line.starts_with("hooks:");
    };
    auto isItem = [](const std::string& line) {
        const std::string_view trimmed = trimBlanks(line);
        return trimmed.starts_with("- type:") || trimmed.starts_with("- command:");
    };
    std::size_t end = start;
    std::optional<std::size_t> base;
    for (; end < lines.size() && !endsBlock(lines[end]); ++end)
        if (isItem(lines[end]))
            base = std::min(base.value_or(indentOf(lines[end])), indentOf(lines[end]));
    if (!base)
        return joinLines(lines);
    std::size_t i = start;
    while (i < end) {
        if (isBlank(lines[i]) || !isItem(lines[i]) || indentOf(lines[i]) <= *base) {
            ++i;
            continue;
        }
        const std::size_t indent = indentOf(lines[i]);
        const std::size_t shift = indent - *base;
        const std::size_t runEnd = std::min(blockEnd(lines, i, indent), end);
        for (std::size_t k = i; k < runEnd; ++k)
            if (indentOf(lines[k]) >= shift)
                lines[k].erase(0, shift);
        i = runEnd;
    }
    return joinLines(lines);
}

std::string renderManagedTraecliHooksText(const ManagedHookCommand& source) {
    std::string command = source.command;
    for (std::size_t at = command.find('\''); at != std::string::npos; at = command.find('\'', at + 2))
        command.replace(at, 1, "''");
    std::string text = "  - type: command\n    command: '" + command + "'\n    timeout: '" +
                       std::to_string(largestTimeout()) + "s'\n    matchers:";
    for (const std::string& event : traecliEvents())
        text += "\n      - event: " + event;
    return text;
}

std::string removeManagedTraecliHooksLegacy(std::string_view text, const ManagedHookCommand& source) {
    const std::vector<std::string> lines = splitLines(normalizeTraecliHooksListIndentation(text));
    std::vector<std::string> output;
    std::size_t i = 0;
    while (i < lines.size()) {
        const std::string_view trimmed = trimBlanks(lines[i]);
        const bool startsItem =
            trimmed.starts_with("- type: command") &&
            (trimmed.size() == 15 || trimmed[15] == ' ' || trimmed[15] == '\t' || trimmed[15] == '#');
        if (!startsItem) {
            output.push_back(lines[i++]);
            continue;
        }
        const std::size_t indent = indentOf(lines[i]);
        std::size_t end = blockEnd(lines, i, indent);
        // Comment lines just above the next item belong to that item, not to this one.
        if (end < lines.size() && indentOf(lines[end]) == indent)
            while (end > i + 1 && isComment(lines[end - 1]) && indentOf(lines[end - 1]) == indent)
                --end;
        const std::vector<std::string> block(lines.begin() + static_cast<std::ptrdiff_t>(i),
                                             lines.begin() + static_cast<std::ptrdiff_t>(end));
        const auto command = extractTraecliCommand(block);
        if (!command || !source.isOurs(*command)) {
            output.insert(output.end(), block.begin(), block.end());
        } else {
            while (!output.empty() && indentOf(output.back()) == indent && isComment(output.back()))
                output.pop_back();
        }
        i = end;
    }
    while (output.size() >= 2 && output.back().empty() && output[output.size() - 2].empty())
        output.pop_back();
    return joinLines(output);
}

namespace {

// The text remover's result where it takes out every item of ours and nothing the user's document holds
// (checked on the trees); a list it empties is written "[]". Absent otherwise.
std::optional<std::string> traecliTextRemoval(const std::string& given, const ManagedHookCommand& source) {
    if (hasLoneCarriageReturn(given))
        return std::nullopt;
    const auto before = YAML::load(YAML::withLineFeeds(given));
    if (!before || !before->root || !before->root->isMapping())
        return std::nullopt;
    const YAML::Node* hooks = before->root->find("hooks");
    if (hooks == nullptr || !hooks->isSequence() ||
        std::ranges::none_of(hooks->items, [&](const YAML::Node& item) { return isOurItem(item, source); }))
        return std::nullopt;
    std::vector<std::string> lines = splitLines(removeManagedTraecliHooksLegacy(given, source));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!isTopLevel(lines[i]) || hooksLineKind(lines[i]) != HooksLine::bare)
            continue;
        std::size_t next = i + 1;
        while (next < lines.size() && (isBlank(lines[next]) || isComment(lines[next])))
            ++next;
        // A list at the margin goes on with its next item; only a key (or the end) means it was emptied.
        if (next == lines.size() || (isTopLevel(lines[next]) && !lines[next].starts_with("-")))
            lines[i] = "hooks: []" + lines[i].substr(5 + 1);
    }
    std::string edited = joinLines(lines);
    // The file keeps its final line feed, which the last item's block may have taken with it.
    if (given.ends_with('\n') && !edited.empty() && !edited.ends_with('\n'))
        edited += '\n';
    if (given.find("\r\n") != std::string::npos) {
        std::string crlf;
        for (const char c : edited)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        edited = std::move(crlf);
    }
    const auto after = YAML::load(YAML::withLineFeeds(edited));
    if (!after || !after->root || !after->root->isMapping())
        return std::nullopt;
    const YAML::Node* left = after->root->find("hooks");
    if (left != nullptr && left->isSequence() &&
        std::ranges::any_of(left->items, [&](const YAML::Node& item) { return isOurItem(item, source); }))
        return std::nullopt;
    if (!YAML::sameTree(traecliWithoutOurs(*before->root, source), traecliWithoutOurs(*after->root, source)))
        return std::nullopt;
    return edited;
}

} // namespace

std::optional<std::string> trySurgicalMergeTraecliHooks(std::string_view text,
                                                        const ManagedHookCommand& source) {
    const std::vector<std::string> rendered = splitLines(renderManagedTraecliHooksText(source));
    std::vector<std::string> lines = splitLines(removeManagedTraecliHooksLegacy(text, source));
    const auto hooksLine = std::ranges::find_if(lines, [](const std::string& line) {
        return isTopLevel(line) && hooksLineKind(line) != HooksLine::other;
    });
    if (hooksLine != lines.end()) {
        if (hooksLineKind(*hooksLine) == HooksLine::emptyValue)
            *hooksLine = "hooks:";
        lines.insert(hooksLine + 1, rendered.begin(), rendered.end());
    } else {
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        if (!lines.empty())
            lines.emplace_back();
        lines.emplace_back("hooks:");
        lines.insert(lines.end(), rendered.begin(), rendered.end());
    }
    std::string merged = withFinalLineFeed(joinLines(lines));
    if (!holdsOneManagedItem(merged, source))
        return std::nullopt;
    return merged;
}

namespace {

// The user's part of a document, which a merge must leave as it was: our items out of the list, and a "hooks"
// that is then empty (or missing, or null) read as none.
YAML::Node traecliUsersPart(const std::optional<YAML::Node>& root, const ManagedHookCommand& source) {
    YAML::Node users = traecliWithoutOurs(root.value_or(YAML::mapping()), source);
    if (const YAML::Node* hooks = users.isMapping() ? users.find("hooks") : nullptr;
        hooks != nullptr && isEmptyValue(*hooks))
        users.erase("hooks");
    return users;
}

// The text merge for a list whose items are not at two spaces: our item's lines moved to the indent of the
// list's first item and put before it. Absent when "hooks:" is not followed by a block list.
std::optional<std::string> traecliMergeAtListIndent(std::string_view text, const ManagedHookCommand& source) {
    std::vector<std::string> lines = splitLines(removeManagedTraecliHooksLegacy(text, source));
    const auto hooksLine = std::ranges::find_if(lines, [](const std::string& line) {
        return isTopLevel(line) && hooksLineKind(line) == HooksLine::bare;
    });
    if (hooksLine == lines.end())
        return std::nullopt;
    auto first = hooksLine + 1;
    while (first != lines.end() && (isBlank(*first) || isComment(*first)))
        ++first;
    if (first == lines.end() || !trimBlanks(*first).starts_with("- "))
        return std::nullopt;
    const std::size_t indent = indentOf(*first);
    std::vector<std::string> rendered = splitLines(renderManagedTraecliHooksText(source));
    const std::size_t base = indentOf(rendered.front());
    for (std::string& line : rendered)
        line = indent >= base ? std::string(indent - base, ' ') + line
                              : line.substr(std::min(base - indent, indentOf(line)));
    lines.insert(hooksLine + 1, rendered.begin(), rendered.end());
    std::string merged = withFinalLineFeed(joinLines(lines));
    if (!holdsOneManagedItem(merged, source))
        return std::nullopt;
    return merged;
}

} // namespace

namespace {

// Whether `text` holds exactly one item of ours, written as an install writes it right under a top-level
// "hooks:".
bool traecliHoldsOurItemFirst(const std::string& text, const ManagedHookCommand& source) {
    const std::vector<std::string> lines = splitLines(text);
    const auto hooksLine = std::ranges::find_if(lines, [](const std::string& line) {
        return isTopLevel(line) && hooksLineKind(line) == HooksLine::bare;
    });
    if (hooksLine == lines.end())
        return false;
    const std::vector<std::string> rendered = splitLines(renderManagedTraecliHooksText(source));
    if (static_cast<std::size_t>(lines.end() - (hooksLine + 1)) < rendered.size() ||
        !std::equal(rendered.begin(), rendered.end(), hooksLine + 1))
        return false;
    return holdsOneManagedItem(text, source);
}

} // namespace

std::optional<std::string> mergeTraecliHooks(std::string_view text, const ManagedHookCommand& source) {
    // The file is edited as text only, so the user's comments, order and spelling stay. A "hooks" value in
    // flow style or of another kind has no line our item could go on, and a tree with anchors cannot be
    // checked node for node: those installs are refused.
    if (hasLoneCarriageReturn(text))
        return std::nullopt;
    for (const std::string& line : splitLines(YAML::withLineFeeds(text)))
        if (isTopLevel(line) && line.starts_with("hooks:") && hooksLineKind(line) == HooksLine::other)
            return std::nullopt;
    // Items an older writer left at mixed indents do not load; they are read (and written) aligned.
    auto before = YAML::load(YAML::withLineFeeds(text));
    if (!before)
        before = YAML::load(normalizeTraecliHooksListIndentation(YAML::withLineFeeds(text)));
    if (!before || before->hasAnchorsOrComplexKeys || (before->root && !before->root->isMapping()))
        return std::nullopt;
    if (const YAML::Node* hooks = before->root ? before->root->find("hooks") : nullptr;
        hooks != nullptr && !hooks->isSequence() && !isEmptyValue(*hooks))
        return std::nullopt;
    // CRLF lines go through the text merge as LF and come back as they were.
    const bool crlf = traecliLinesEndInCRLF(text);
    const std::string given = crlf ? YAML::withLineFeeds(text) : std::string(text);
    // Our one item already first under "hooks:", as an install leaves it: nothing to do. Taking it out and
    // putting it back could move the user's blank lines around it.
    if (traecliHoldsOurItemFirst(given, source))
        return std::string(text);
    auto merged = trySurgicalMergeTraecliHooks(given, source);
    if (!merged)
        merged = traecliMergeAtListIndent(given, source);
    if (!merged)
        return std::nullopt;
    // Only our item may differ: a text insert that lands inside the user's own nodes (a deeper mapping that
    // reads as part of our item) is refused.
    const auto after = YAML::load(*merged);
    if (!after ||
        !YAML::sameTree(traecliUsersPart(before->root, source), traecliUsersPart(after->root, source)))
        return std::nullopt;
    if (!crlf)
        return merged;
    std::string withCRLF;
    for (const char c : *merged) {
        if (c == '\n')
            withCRLF += '\r';
        withCRLF += c;
    }
    return withCRLF;
}

std::string removeManagedTraecliHooks(std::string_view text, const ManagedHookCommand& source) {
    const std::string given(text);
    if (std::ranges::all_of(given, [](unsigned char c) { return std::isspace(c) != 0; }))
        return given;
    // As text only, so the user's comments, order and spelling stay.
    if (auto edited = traecliTextRemoval(given, source))
        return *edited;
    // Items an older writer left at mixed indents do not load; they are taken out of the aligned text.
    const std::string plain = YAML::withLineFeeds(text);
    if (!YAML::load(plain))
        if (auto edited = traecliTextRemoval(normalizeTraecliHooksListIndentation(plain), source))
            return *edited;
    // Anything else (anchors, a layout the text remover cannot take apart) is left as it was; an uninstall
    // then reports that our entries are still there.
    return given;
}

bool editYAMLFile(const std::string& path,
                  const std::function<std::optional<std::string>(const std::string&)>& edit) {
    bool refused = false;
    const auto written = AgentFile::update(path, [&](const std::optional<std::string>& current) {
        if (current && !isValidUTF8(*current)) {
            refused = true;
            return std::optional<std::string>();
        }
        auto edited = edit(current.value_or(""));
        refused = !edited.has_value();
        return edited;
    });
    return written.has_value() && !refused;
}

bool installTraecliHooks() {
    const std::string path = traecliConfigPath();
    if (!std::filesystem::is_directory(std::filesystem::path(path).parent_path()))
        return true;
    return editYAMLFile(path,
                        [](const std::string& text) { return mergeTraecliHooks(text, kTraecliSource); });
}

std::optional<UninstallFailure> uninstallTraecliHooks() {
    return removeFromAgentFile(
        agentDisplayName(kTraecliSource), traecliConfigPath(),
        [](std::string_view text) { return removeManagedTraecliHooks(text, kTraecliSource); },
        [](std::string_view text) { return mentionsOurBridge(text, kTraecliSource); });
}

} // namespace vidav::ConfigInstaller
