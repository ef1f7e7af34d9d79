#include "Vidav/Installer/CodexHooksFeature.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/TOMLDocument.h"
#include "ZovirOrez/AgentFiles/CodexConfigFile.h"
#include "ZovirOrez/AgentFiles/TOMLLines.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <utility>

namespace vidav::ConfigInstaller {

namespace {

const std::string kEnabledLine = "hooks = true";

bool isFeaturesPath(const std::optional<std::vector<std::string>>& path) {
    return path && path->size() == 1 && path->front() == "features";
}

bool isHeaderLine(std::string_view line) {
    return TOMLLines::trimBlanks(line).starts_with("[");
}

// The switch's line, by its bare key and value, a comment after the value allowed. Another spelling of the
// key is a line this editor does not change.
bool isSwitchLine(const std::string& line, std::string_view key,
                  std::initializer_list<std::string_view> values) {
    const auto parsed = TOMLLines::keyValueLine(line);
    return parsed && parsed->keyText == key && std::ranges::find(values, parsed->value) != values.end();
}

// Whether the line defines a key under `first`: the whole key, or a dotted key inside it.
bool definesKeyUnder(const std::string& line, std::string_view first) {
    const auto parsed = TOMLLines::keyValueLine(line);
    return parsed && parsed->key.front() == first;
}

} // namespace

CodexFeaturesTable codexFeaturesTable(const std::vector<std::string>& lines) {
    CodexFeaturesTable table;
    const std::vector<bool> continuation = TOMLLines::continuationLines(lines);
    bool inFeatures = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!continuation[i] && isHeaderLine(lines[i])) {
            inFeatures = isFeaturesPath(TOMLLines::tableSegments(lines[i]));
            if (inFeatures && !table.header)
                table.header = i;
        } else if (inFeatures) {
            table.body.push_back(i);
        }
    }
    return table;
}

std::optional<CodexHooksEdit> codexHooksEnabledDocument(std::string_view text) {
    if (hasLoneCarriageReturn(text))
        return std::nullopt;
    const std::vector<std::string> lines = TOMLLines::split(text);
    const std::vector<bool> continuation = TOMLLines::continuationLines(lines);
    const CodexFeaturesTable table = codexFeaturesTable(lines);

    bool hasEnabled = false;
    std::optional<std::size_t> firstDisabled;
    std::vector<std::size_t> legacy;
    bool conflictingKey = false;
    for (const std::size_t index : table.body) {
        if (continuation[index])
            continue;
        const std::string& line = lines[index];
        if (isSwitchLine(line, "hooks", {"true"}))
            hasEnabled = true;
        else if (isSwitchLine(line, "hooks", {"false"})) {
            if (!firstDisabled)
                firstDisabled = index;
        } else if (isSwitchLine(line, "codex_hooks", {"true", "false"}))
            legacy.push_back(index);
        else if (definesKeyUnder(line, "hooks") || definesKeyUnder(line, "codex_hooks"))
            conflictingKey = true;
    }
    // "features" defined by a top-level key: a "[features]" table added after it would define it twice.
    bool featuresAsKey = false;
    for (std::size_t i = 0; i < lines.size() && (continuation[i] || !isHeaderLine(lines[i])); ++i) {
        if (!continuation[i] && definesKeyUnder(lines[i], "features"))
            featuresAsKey = true;
    }

    if (hasEnabled && legacy.empty())
        return CodexHooksEdit{std::string(text), false};

    std::vector<std::string> output = lines;
    std::vector<bool> dropped(lines.size(), false);
    bool present = hasEnabled || firstDisabled.has_value();
    if (!legacy.empty()) {
        std::size_t from = 0;
        if (!present) {
            output[legacy.front()] =
                kEnabledLine + std::string(TOMLLines::lineEndingOf(lines[legacy.front()]));
            present = true;
            from = 1;
        }
        for (std::size_t k = from; k < legacy.size(); ++k)
            dropped[legacy[k]] = true;
    }
    if (!hasEnabled && firstDisabled)
        output[*firstDisabled] = kEnabledLine + std::string(TOMLLines::lineEndingOf(lines[*firstDisabled]));
    const bool authored = !present;
    if (conflictingKey || (authored && featuresAsKey))
        return std::nullopt;

    // Lines we add end as the file's own lines do.
    const std::string ending(TOMLLines::lineEndingOf(lines.front()));
    std::vector<std::string> result;
    result.reserve(lines.size() + 3);
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (dropped[i])
            continue;
        result.push_back(output[i]);
        if (authored && table.header && i == *table.header)
            result.push_back(kEnabledLine + std::string(TOMLLines::lineEndingOf(lines[i])));
    }
    if (authored && !table.header) {
        // The new table goes after the last line, and the file keeps its final line feed, or its lack of one.
        const bool finalLineFeed = result.size() > 1 && result.back().empty();
        if (finalLineFeed)
            result.pop_back();
        if (!TOMLLines::trimBlanks(result.back()).empty())
            result.push_back(ending);
        else if (text.empty())
            result.clear();
        result.push_back("[features]" + ending);
        result.push_back(kEnabledLine + ending);
        if (finalLineFeed || text.empty())
            result.emplace_back();
    }
    std::string edited = TOMLLines::join(result);
    if (!TOMLDocument::keepsOtherValues(text, edited, TOMLDocument::Ours::codexHooksSwitch))
        return std::nullopt;
    return CodexHooksEdit{std::move(edited), authored};
}

bool enableCodexHooksConfig(SettingsBackend& defaults, const std::string& configPath) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(configPath).parent_path(), ignored);
    bool authored = false;
    bool replaced = false;
    {
        const std::lock_guard lock(CodexConfigFile::persistenceLock());
        const auto file = CodexConfigFile::readApprovalFile(configPath, true);
        if (!file)
            return false;
        const auto edit = codexHooksEnabledDocument(file->text);
        if (!edit)
            return false;
        authored = edit->authored;
        replaced = CodexConfigFile::replaceApprovalFile(*file, edit->text);
    }
    if (replaced && authored)
        defaults.setValue(std::string(codexHooksFeatureFlagKey), JSONValue(true));
    return replaced;
}

namespace {

// After our line went: a "[features]" table left empty at the end of the file is the one the install added
// there, so it goes too, with the blank line the install put before it; the file ends as it did.
void dropAddedFeaturesTable(std::vector<std::string>& lines) {
    const CodexFeaturesTable table = codexFeaturesTable(lines);
    if (!table.header)
        return;
    const std::size_t header = *table.header;
    for (std::size_t i = header + 1; i < lines.size(); ++i)
        if (!TOMLLines::trimBlanks(lines[i]).empty())
            return;
    if (TOMLLines::trimBlanks(lines[header]) != "[features]")
        return;
    // What followed the header: "" (a final line feed) or nothing at all.
    const bool finalLineFeed = header + 1 < lines.size();
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header), lines.end());
    if (!lines.empty() && TOMLLines::trimBlanks(lines.back()).empty())
        lines.pop_back();
    if (lines.empty())
        return;
    if (finalLineFeed) {
        lines.emplace_back();
    } else {
        // The file had no final line feed: the last line loses the ending the install gave it.
        std::string& last = lines.back();
        if (last.ends_with('\r'))
            last.pop_back();
    }
}

} // namespace

bool revertCodexHooksFeature(SettingsBackend& defaults, const std::string& configPath) {
    if (defaults.boolean(std::string(codexHooksFeatureFlagKey)) != true)
        return false;
    bool removed = false;
    bool replaced = false;
    {
        const std::lock_guard lock(CodexConfigFile::persistenceLock());
        const auto file = CodexConfigFile::readApprovalFile(configPath, false);
        if (!file)
            return false;
        std::vector<std::string> lines = TOMLLines::split(file->text);
        const std::vector<bool> continuation = TOMLLines::continuationLines(lines);
        for (const std::size_t index : codexFeaturesTable(lines).body) {
            if (!continuation[index] && TOMLLines::trimBlanks(lines[index]) == kEnabledLine) {
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
                removed = true;
                break;
            }
        }
        if (removed)
            dropAddedFeaturesTable(lines);
        replaced = CodexConfigFile::replaceApprovalFile(*file, TOMLLines::join(lines));
    }
    if (!replaced)
        return false;
    defaults.removeValue(std::string(codexHooksFeatureFlagKey));
    return removed;
}

bool revertCodexHooksFeature(SettingsBackend& defaults) {
    return revertCodexHooksFeature(defaults, codexHome() + "/config.toml");
}

} // namespace vidav::ConfigInstaller
