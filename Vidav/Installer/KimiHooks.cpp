#include "Vidav/Installer/KimiHooks.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/TOMLDocument.h"
#include "ZovirOrez/AgentFiles/AgentFile.h"
#include "ZovirOrez/AgentFiles/TOMLLines.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace vidav::ConfigInstaller {

namespace {

std::string tomlBasicString(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

bool isTablesHeader(std::string_view line) {
    return TOMLLines::trimBlanks(line) == "[[hooks]]";
}

// A top-level key that defines "hooks", bare, quoted or dotted ("hooks.enabled = true"): any of them clashes
// with the "[[hooks]]" tables.
bool definesHooksKey(std::string_view line) {
    const auto parsed = TOMLLines::keyValueLine(line);
    return parsed && parsed->key.front() == "hooks";
}

} // namespace

std::string renderKimiHookTables(const CLIConfig& cli) {
    const std::string command = bridgeHookCommand(cli.source, bridgeCommand());
    std::string text;
    for (const auto& [event, timeout] : cli.events) {
        if (!text.empty())
            text += "\n\n";
        text += "[[hooks]]\nevent = " + tomlBasicString(event) + "\ncommand = " + tomlBasicString(command) +
                "\ntimeout = " + std::to_string(timeout);
        if (event == "PreToolUse" || event == "PostToolUse" || event == "PostToolUseFailure")
            text += "\nmatcher = \".*\"";
    }
    return text;
}

std::string removeKimiHooks(std::string_view text) {
    const std::vector<std::string> lines = TOMLLines::split(text);
    const std::vector<bool> continuation = TOMLLines::continuationLines(lines);
    std::vector<std::string> output;
    bool removedLast = false;
    std::size_t i = 0;
    while (i < lines.size()) {
        if (continuation[i] || !isTablesHeader(lines[i])) {
            output.push_back(lines[i++]);
            removedLast = false;
            continue;
        }
        std::size_t end = i + 1;
        while (end < lines.size() &&
               (continuation[end] || !TOMLLines::trimBlanks(lines[end]).starts_with("[")))
            ++end;
        // Ours by the command the table runs; a comment or another key that names our folder does not count.
        const bool ours =
            std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(i + 1),
                        lines.begin() + static_cast<std::ptrdiff_t>(end), [](const std::string& line) {
                            const auto entry = TOMLLines::keyValueLine(line);
                            return entry && entry->keyText == "command" && HookId::isOurs(entry->value);
                        });
        if (!ours) {
            output.insert(output.end(), lines.begin() + static_cast<std::ptrdiff_t>(i),
                          lines.begin() + static_cast<std::ptrdiff_t>(end));
            removedLast = false;
        } else {
            // The blank line the writer put before the first of its tables.
            if (!removedLast && !output.empty() && TOMLLines::trimBlanks(output.back()).empty())
                output.pop_back();
            removedLast = true;
        }
        i = end;
    }
    if (removedLast && text.ends_with('\n')) {
        // The table that ran to the end took the text's final line feed with it.
        output.emplace_back();
    } else if (removedLast && !output.empty() && output.back().ends_with('\r')) {
        // No final line feed: the carriage return before our tables was ours too.
        output.back().pop_back();
    }
    return TOMLLines::join(output);
}

std::string commentOutKimiScalarHooks(std::string_view text) {
    const std::vector<std::string> lines = TOMLLines::split(text);
    const std::vector<bool> continuation = TOMLLines::continuationLines(lines);
    std::vector<std::string> output;
    bool topLevel = true;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!continuation[i] && TOMLLines::trimBlanks(lines[i]).starts_with("["))
            topLevel = false;
        if (!topLevel || continuation[i] || !definesHooksKey(lines[i])) {
            output.push_back(lines[i]);
            continue;
        }
        output.push_back(std::string(kimiLegacyHooksMarker) + std::string(TOMLLines::lineEndingOf(lines[i])));
        output.push_back("# " + lines[i]);
        // The value's continuation lines go under the marker with it.
        while (i + 1 < lines.size() && continuation[i + 1])
            output.push_back("# " + lines[++i]);
    }
    return TOMLLines::join(output);
}

std::string restoreKimiScalarHooks(std::string_view text) {
    const std::vector<std::string> lines = TOMLLines::split(text);
    std::vector<std::string> output;
    std::size_t i = 0;
    while (i < lines.size()) {
        if (TOMLLines::trimBlanks(lines[i]) != kimiLegacyHooksMarker || i + 1 >= lines.size() ||
            !lines[i + 1].starts_with("# ")) {
            output.push_back(lines[i++]);
            continue;
        }
        std::vector<std::string> value{lines[i + 1].substr(2)};
        i += 2;
        auto stillOpen = [&]() -> bool {
            std::vector<std::string> probe = value;
            probe.emplace_back();
            return TOMLLines::continuationLines(probe).back();
        };
        while (stillOpen() && i < lines.size() && lines[i].starts_with("# "))
            value.push_back(lines[i++].substr(2));
        output.insert(output.end(), value.begin(), value.end());
    }
    return TOMLLines::join(output);
}

bool contentsContainsKimiHook(std::string_view text, std::string_view event) {
    bool inTable = false;
    std::optional<std::string> currentEvent;
    for (const std::string& raw : TOMLLines::split(text)) {
        const std::string_view line = TOMLLines::trimBlanks(raw);
        if (line == "[[hooks]]") {
            inTable = true;
            currentEvent.reset();
            continue;
        }
        if (!inTable)
            continue;
        if (line.starts_with("[")) {
            inTable = false;
            currentEvent.reset();
            continue;
        }
        if (line.starts_with("event = ")) {
            std::string_view value = TOMLLines::trimBlanks(line.substr(8));
            while (value.starts_with('"'))
                value.remove_prefix(1);
            while (value.ends_with('"'))
                value.remove_suffix(1);
            currentEvent = std::string(value);
        }
        if (currentEvent == event)
            if (const auto entry = TOMLLines::keyValueLine(raw);
                entry && entry->keyText == "command" && HookId::isOurs(entry->value))
                return true;
    }
    return false;
}

std::optional<std::string> kimiHooksInstalledDocument(const CLIConfig& cli, std::string_view before) {
    // A file Kimi cannot read is left as it is: the broken line would go under our marker, the result would
    // read, and the removal would then give back text that does not, and refuse.
    if (!isValidUTF8(before) || hasLoneCarriageReturn(before) || !TOMLDocument::parses(before))
        return std::nullopt;
    std::string body = commentOutKimiScalarHooks(removeKimiHooks(before));
    // Our tables follow one blank line, and end as the file's lines end.
    const std::string ending(TOMLLines::lineEndingOf(TOMLLines::split(body).front()));
    if (!body.empty())
        body += body.ends_with('\n') ? ending + "\n" : ending + "\n" + ending + "\n";
    for (const char c : renderKimiHookTables(cli))
        body += c == '\n' ? ending + "\n" : std::string(1, c);
    // The file keeps its own ending: a text without a final line feed gets none after our tables.
    if (before.empty() || before.ends_with('\n'))
        body += ending + "\n";
    if (!TOMLDocument::keepsOtherValues(before, body, TOMLDocument::Ours::kimiHookTables))
        return std::nullopt;
    // Exactly one table of ours per event: more means earlier tables of ours were not taken out (the line
    // reader lost its place in the text), and every install would add another set.
    if (TOMLDocument::kimiHookTableCount(body) != cli.events.size())
        return std::nullopt;
    return body;
}

std::optional<std::string> kimiHooksRemovedDocument(std::string_view text) {
    if (hasLoneCarriageReturn(text))
        return std::nullopt;
    // Only the lines our writer commented out come back; a comment of the user's stays one.
    std::string cleaned = restoreKimiScalarHooks(removeKimiHooks(text));
    if (cleaned != text && !TOMLDocument::keepsOtherValues(text, cleaned, TOMLDocument::Ours::kimiHookTables))
        return std::nullopt;
    return cleaned;
}

bool installKimiHooks(const CLIConfig& cli) {
    bool refused = false;
    const auto written = AgentFile::update(
        cli.fullPath(), [&](const std::optional<std::string>& current) -> std::optional<std::string> {
            auto installed = kimiHooksInstalledDocument(cli, current.value_or(""));
            refused = !installed;
            return installed;
        });
    return written && !refused;
}

bool isKimiHooksInstalled(const CLIConfig& cli) {
    std::vector<std::string> candidates = {homeDir() + "/.kimi-code/config.toml",
                                           homeDir() + "/.kimi/config.toml"};
    const std::string configured = cli.fullPath();
    if (std::ranges::find(candidates, configured) == candidates.end())
        candidates.push_back(configured);
    for (const std::string& path : candidates) {
        const auto contents = AgentFile::read(path);
        if (!contents || !*contents || !isValidUTF8(**contents))
            continue;
        if (std::ranges::all_of(cli.events, [&](const AgentHookEvent& event) {
                return contentsContainsKimiHook(**contents, event.first);
            }))
            return true;
    }
    return false;
}

} // namespace vidav::ConfigInstaller
