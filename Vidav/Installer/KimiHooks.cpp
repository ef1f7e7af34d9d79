#include "Vidav/Installer/KimiHooks.h"

#include "Vidav/Installer/AgentFile.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/TOMLDocument.h"
#include "Vidav/Installer/TOMLLines.h"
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

std::string lowercased(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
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
    std::size_t i = 0;
    while (i < lines.size()) {
        if (continuation[i] || !isTablesHeader(lines[i])) {
            output.push_back(lines[i++]);
            continue;
        }
        std::size_t end = i + 1;
        while (end < lines.size() &&
               (continuation[end] || !TOMLLines::trimBlanks(lines[end]).starts_with("[")))
            ++end;
        std::string table;
        for (std::size_t k = i; k < end; ++k)
            table += lines[k] + "\n";
        if (!HookId::isOurs(table)) {
            output.insert(output.end(), lines.begin() + static_cast<std::ptrdiff_t>(i),
                          lines.begin() + static_cast<std::ptrdiff_t>(end));
        } else if (!output.empty() && TOMLLines::trimBlanks(output.back()).empty() &&
                   !(output.size() == 1 && output.back().empty())) {
            // The blank line the writer put before its tables.
            output.pop_back();
        }
        i = end;
    }
    // A table that ran to the end took the text's final line feed with it.
    if (text.ends_with('\n') && !output.empty() && !output.back().empty())
        output.emplace_back();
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
    const std::string segment = lowercased(HookId::installDirectorySegment);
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
        if (currentEvent == event && lowercased(line).find(segment) != std::string::npos)
            return true;
    }
    return false;
}

bool installKimiHooks(const CLIConfig& cli) {
    const std::string tables = renderKimiHookTables(cli);
    bool refused = false;
    const auto written = AgentFile::update(
        cli.fullPath(), [&](const std::optional<std::string>& current) -> std::optional<std::string> {
            refused = current && !isValidUTF8(*current);
            if (refused)
                return std::nullopt;
            const std::string before = current.value_or("");
            std::string body = commentOutKimiScalarHooks(removeKimiHooks(before));
            // Our tables follow one blank line, and end as the file's lines end.
            const std::string ending(TOMLLines::lineEndingOf(TOMLLines::split(body).front()));
            if (!body.empty())
                body += body.ends_with('\n') ? ending + "\n" : "\n" + ending + "\n";
            std::string added = tables;
            if (!ending.empty()) {
                added.clear();
                for (const char c : tables)
                    added += c == '\n' ? "\r\n" : std::string(1, c);
            }
            std::string result = body + added + ending + "\n";
            refused = !TOMLDocument::keepsOtherValues(before, result, TOMLDocument::Ours::kimiHookTables);
            if (refused)
                return std::nullopt;
            return result;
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
        if (std::ranges::all_of(cli.events, [&](const HookEvent& event) {
                return contentsContainsKimiHook(**contents, event.first);
            }))
            return true;
    }
    return false;
}

} // namespace vidav::ConfigInstaller
