#include "Vidav/Installer/CodexMCPApprovalDocument.h"

#include "Vidav/Installer/TOMLDocument.h"
#include "ZovirOrez/AgentFiles/CodexConfigFile.h"
#include "ZovirOrez/AgentFiles/TOMLLines.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Support/UUID.h"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <unistd.h>

namespace vidav {

namespace {

using KeyPath = CodexMCPApprovalDocument::KeyPath;

bool isBareCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool isIdentifierCharacter(char c) {
    return c != '-' && isBareCharacter(c);
}

bool isIdentifier(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isIdentifierCharacter);
}

bool isBareKey(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isBareCharacter);
}

// Every character outside [A-Za-z0-9_] becomes one "_" (a character of several UTF-8 bytes too).
std::string normalisedName(std::string_view name) {
    std::string result;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80)
            continue;
        result += isIdentifierCharacter(c) ? c : '_';
    }
    return result;
}

bool startsWith(const KeyPath& path, const KeyPath& prefix) {
    return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Digits with single underscores between them.
bool digitRun(std::string_view text, std::size_t& i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return false;
    ++i;
    while (i < text.size()) {
        if (text[i] == '_' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9')
            i += 2;
        else if (text[i] >= '0' && text[i] <= '9')
            ++i;
        else
            break;
    }
    return true;
}

bool isDecimalNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (i < text.size() && text[i] == '0')
        ++i;
    else if (i >= text.size() || text[i] < '1' || text[i] > '9' || !digitRun(text, i))
        return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digitRun(text, i))
            return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (!digitRun(text, i))
            return false;
    }
    return i == text.size();
}

} // namespace

std::optional<std::string> CodexMCPApprovalDocument::uncomment(std::string_view line) {
    TOMLLines::QuoteWalk walk;
    std::size_t end = 0;
    while (end < line.size() && !(walk.outside(line[end]) && line[end] == '#'))
        ++end;
    // A comment ends the walk, so a quote mark inside it opens nothing.
    if (end == line.size() && walk.open())
        return std::nullopt;
    return trimmed(line.substr(0, end));
}

std::optional<std::vector<std::string>> CodexMCPApprovalDocument::split(std::string_view text,
                                                                        char separator) {
    std::vector<std::string> parts;
    TOMLLines::QuoteWalk walk;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !(walk.outside(text[i]) && text[i] == separator))
            continue;
        parts.emplace_back(TOMLLines::trimBlanks(text.substr(start, i - start)));
        start = i + 1;
    }
    if (walk.open())
        return std::nullopt;
    return parts;
}

std::optional<std::string> CodexMCPApprovalDocument::quoted(std::string_view text) {
    if (text.size() < 2 || text.find("\"\"\"") != std::string_view::npos ||
        text.find("'''") != std::string_view::npos)
        return std::nullopt;
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            return std::nullopt;
    const std::string_view inside = text.substr(1, text.size() - 2);
    if (text.front() == '\'' && text.back() == '\'') {
        if (inside.find('\'') != std::string_view::npos)
            return std::nullopt;
        return std::string(inside);
    }
    if (text.front() == '"' && text.back() == '"') {
        const auto decoded = parseJSON(text);
        if (!decoded || !decoded->is_string())
            return std::nullopt;
        return decoded->get<std::string>();
    }
    return std::nullopt;
}

std::optional<KeyPath> CodexMCPApprovalDocument::keyPath(std::string_view text) {
    const auto parts = split(text, '.');
    if (!parts)
        return std::nullopt;
    KeyPath path;
    for (const std::string& part : *parts) {
        if (isBareKey(part)) {
            path.push_back(part);
            continue;
        }
        auto segment = quoted(part);
        if (!segment || segment->empty())
            return std::nullopt;
        path.push_back(std::move(*segment));
    }
    return path;
}

std::optional<std::size_t> CodexMCPApprovalDocument::unquotedEquals(std::string_view line) {
    for (std::size_t i = line.find('='); i != std::string_view::npos; i = line.find('=', i + 1))
        if (keyPath(TOMLLines::trimBlanks(line.substr(0, i))))
            return i;
    return std::nullopt;
}

std::optional<CodexMCPApprovalDocument::Value> CodexMCPApprovalDocument::value(std::string_view text) {
    text = TOMLLines::trimBlanks(text);
    if (auto string = quoted(text))
        return Value(std::move(*string));
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        if (auto elements = split(text.substr(1, text.size() - 2), ',')) {
            if (!elements->empty() && elements->back().empty())
                elements->pop_back();
            std::vector<std::string> strings;
            bool allStrings = true;
            for (const std::string& element : *elements) {
                if (element.starts_with("["))
                    return std::nullopt;
                const auto judged = value(element);
                if (!judged)
                    return std::nullopt;
                if (const auto* string = std::get_if<std::string>(&*judged))
                    strings.push_back(*string);
                else
                    allStrings = false;
            }
            if (allStrings)
                return Value(std::move(strings));
            return Value(OtherValue{});
        }
    }
    if (text == "true" || text == "false")
        return Value(text == "true");
    static constexpr std::string_view special[] = {"inf", "+inf", "-inf", "nan", "+nan", "-nan"};
    if (std::find(std::begin(special), std::end(special), text) != std::end(special) || isDecimalNumber(text))
        return Value(OtherValue{});
    return std::nullopt;
}

std::optional<CodexMCPApprovalDocument> CodexMCPApprovalDocument::parse(std::string_view text) {
    if (text.size() > kMaxBytes || text.find('\r') != std::string_view::npos)
        return std::nullopt;
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= kMaxLines)
        return std::nullopt;
    // The line rules below do not see everything TOML forbids (a control character in a comment, a blank
    // that is not ASCII, an integer past 64 bits); a real reader must take the text too, as Codex's does.
    if (!TOMLDocument::parses(text))
        return std::nullopt;
    CodexMCPApprovalDocument document;
    document.lines_ = TOMLLines::split(text);

    const auto keyClashes = [&document](const KeyPath& path) {
        for (const auto& [key, field] : document.fields_)
            if (startsWith(path, key) || startsWith(key, path))
                return true;
        return false;
    };
    KeyPath current;
    for (std::size_t index = 0; index < document.lines_.size(); ++index) {
        const auto line = uncomment(document.lines_[index]);
        if (!line)
            return std::nullopt;
        if (line->empty())
            continue;
        if (line->starts_with("[")) {
            if (!line->ends_with("]") || line->starts_with("[["))
                return std::nullopt;
            auto path = keyPath(std::string_view(*line).substr(1, line->size() - 2));
            if (!path || document.tables_.contains(*path))
                return std::nullopt;
            for (const auto& [key, field] : document.fields_)
                if (startsWith(*path, key))
                    return std::nullopt;
            document.tables_.emplace(*path, index);
            current = std::move(*path);
            continue;
        }
        const auto equals = unquotedEquals(*line);
        if (!equals)
            return std::nullopt;
        const auto key = keyPath(TOMLLines::trimBlanks(std::string_view(*line).substr(0, *equals)));
        if (!key || key->size() != 1)
            return std::nullopt;
        auto parsed = value(std::string_view(*line).substr(*equals + 1));
        if (!parsed)
            return std::nullopt;
        KeyPath full = current;
        full.push_back(key->front());
        if (keyClashes(full))
            return std::nullopt;
        for (const auto& [table, header] : document.tables_)
            if (startsWith(table, full))
                return std::nullopt;
        document.fields_.emplace(std::move(full), Field{std::move(*parsed), index});
    }
    return document;
}

const CodexMCPApprovalDocument::Field* CodexMCPApprovalDocument::field(const KeyPath& path) const {
    const auto found = fields_.find(path);
    return found == fields_.end() ? nullptr : &found->second;
}

std::string CodexMCPApprovalDocument::joined() const {
    return TOMLLines::join(lines_);
}

bool CodexMCPApprovalDocument::supports(const std::string& server, const std::string& tool) const {
    if (server == "codex_apps" || !isIdentifier(server) || !isIdentifier(tool))
        return false;
    const KeyPath table{"mcp_servers", server};
    if (!tables_.contains(table))
        return false;
    const auto nonEmptyString = [](const Field* found) {
        const auto* string = found ? std::get_if<std::string>(&found->value) : nullptr;
        return string != nullptr && !string->empty();
    };
    const Field* command = field({"mcp_servers", server, "command"});
    const Field* url = field({"mcp_servers", server, "url"});
    if ((command != nullptr) == (url != nullptr) || !nonEmptyString(command ? command : url))
        return false;
    if (const Field* enabled = field({"mcp_servers", server, "enabled"})) {
        const auto* flag = std::get_if<bool>(&enabled->value);
        if (flag == nullptr || !*flag)
            return false;
    }
    if (url) {
        const std::string& address = std::get<std::string>(url->value);
        const std::string scheme = address.substr(0, address.find(':'));
        if (address.find(':') == std::string::npos || (scheme != "http" && scheme != "https"))
            return false;
    }

    const std::string serverName = normalisedName(server);
    std::set<std::string> servers;
    const auto noteServer = [&servers](const KeyPath& path) {
        if (path.size() >= 2 && path[0] == "mcp_servers")
            servers.insert(path[1]);
    };
    for (const auto& [path, header] : tables_)
        noteServer(path);
    for (const auto& [path, found] : fields_)
        noteServer(path);
    if (std::count_if(servers.begin(), servers.end(),
                      [&](const std::string& name) { return normalisedName(name) == serverName; }) != 1)
        return false;
    for (const auto& [path, header] : tables_)
        if (path.size() >= 4 && path[0] == "plugins" && path[2] == "mcp_servers" &&
            normalisedName(path[3]) == serverName)
            return false;

    const Field* enabledTools = field({"mcp_servers", server, "enabled_tools"});
    const auto* enabledList =
        enabledTools ? std::get_if<std::vector<std::string>>(&enabledTools->value) : nullptr;
    if (enabledList == nullptr ||
        std::find(enabledList->begin(), enabledList->end(), tool) == enabledList->end())
        return false;
    const std::string toolName = normalisedName(tool);
    if (const Field* disabledTools = field({"mcp_servers", server, "disabled_tools"})) {
        const auto* disabled = std::get_if<std::vector<std::string>>(&disabledTools->value);
        if (disabled == nullptr ||
            std::any_of(disabled->begin(), disabled->end(),
                        [&](const std::string& name) { return normalisedName(name) == toolName; }))
            return false;
    }
    std::set<std::string> tools(enabledList->begin(), enabledList->end());
    for (const auto& [path, header] : tables_)
        if (path.size() == 4 && path[0] == "mcp_servers" && path[1] == server && path[2] == "tools")
            tools.insert(path[3]);
    return std::count_if(tools.begin(), tools.end(),
                         [&](const std::string& name) { return normalisedName(name) == toolName; }) == 1;
}

std::optional<std::pair<std::string, std::string>>
CodexMCPApprovalDocument::verifiedTarget(std::string_view toolName) const {
    if (!toolName.starts_with("mcp__"))
        return std::nullopt;
    const std::string_view rest = toolName.substr(5);
    std::optional<std::pair<std::string, std::string>> found;
    for (std::size_t at = rest.find("__"); at != std::string_view::npos; at = rest.find("__", at + 1)) {
        std::string server(rest.substr(0, at));
        std::string tool(rest.substr(at + 2));
        if (!supports(server, tool))
            continue;
        if (found)
            return std::nullopt;
        found.emplace(std::move(server), std::move(tool));
    }
    return found;
}

std::optional<std::string> CodexMCPApprovalDocument::settingApproval(const std::string& server,
                                                                     const std::string& tool) const {
    if (!supports(server, tool))
        return std::nullopt;
    const KeyPath table{"mcp_servers", server, "tools", tool};
    KeyPath key = table;
    key.push_back("approval_mode");
    std::vector<std::string> lines = lines_;
    if (const Field* mode = field(key)) {
        const auto* string = std::get_if<std::string>(&mode->value);
        if (string == nullptr)
            return std::nullopt;
        if (*string == "approve")
            return joined();
        std::string& line = lines[mode->line];
        const auto equals = unquotedEquals(line);
        if (!equals)
            return std::nullopt;
        const auto written = uncomment(std::string_view(line).substr(*equals + 1));
        if (!written || written->empty())
            return std::nullopt;
        const std::size_t at = line.find(*written, *equals + 1);
        if (at == std::string::npos)
            return std::nullopt;
        line.replace(at, written->size(), "\"approve\"");
    } else if (const auto header = tables_.find(table); header != tables_.end()) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(header->second + 1),
                     std::string(approvalLine));
    } else {
        if (!lines.empty() && lines.back().empty())
            lines.pop_back();
        if (!lines.empty() && !lines.back().empty())
            lines.emplace_back();
        lines.emplace_back(ownedCommentLine);
        lines.push_back(canonicalHeader(table));
        lines.emplace_back(approvalLine);
        lines.emplace_back();
    }
    const std::string text = TOMLLines::join(lines);
    const auto again = parse(text);
    if (!again || !again->supports(server, tool))
        return std::nullopt;
    const Field* approved = again->field(key);
    const auto* string = approved ? std::get_if<std::string>(&approved->value) : nullptr;
    if (string == nullptr || *string != "approve")
        return std::nullopt;
    return text;
}

std::string CodexMCPApprovalDocument::canonicalHeader(const KeyPath& path) {
    std::string header = "[";
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0)
            header += '.';
        if (isBareKey(path[i])) {
            header += path[i];
            continue;
        }
        header += '"';
        for (const char c : path[i]) {
            if (c == '\\' || c == '"')
                header += '\\';
            header += c;
        }
        header += '"';
    }
    return header + "]";
}

std::optional<std::string> CodexMCPApprovalDocument::removingOwnedOrphans() const {
    std::map<std::string, std::vector<KeyPath>> ownedByServer;
    std::set<KeyPath> owned;
    for (const auto& [path, header] : tables_) {
        if (path.size() != 4 || path[0] != "mcp_servers" || path[2] != "tools")
            continue;
        if (header == 0 || header + 1 >= lines_.size() || lines_[header - 1] != ownedCommentLine ||
            lines_[header] != canonicalHeader(path) || lines_[header + 1] != approvalLine)
            continue;
        std::size_t keys = 0;
        bool onlyApproval = true;
        for (const auto& [key, found] : fields_) {
            if (!startsWith(key, path))
                continue;
            ++keys;
            onlyApproval = onlyApproval && key.size() == 5 && key[4] == "approval_mode";
        }
        if (keys != 1 || !onlyApproval)
            continue;
        owned.insert(path);
        ownedByServer[path[1]].push_back(path);
    }
    std::set<std::size_t> marked;
    for (const auto& [server, tables] : ownedByServer) {
        const KeyPath prefix{"mcp_servers", server};
        bool orphan = true;
        for (const auto& [path, header] : tables_)
            if (startsWith(path, prefix) && !owned.contains(path))
                orphan = false;
        for (const auto& [key, found] : fields_) {
            if (!startsWith(key, prefix))
                continue;
            const KeyPath table(key.begin(), key.end() - 1);
            if (key.back() != "approval_mode" || !owned.contains(table))
                orphan = false;
        }
        if (!orphan)
            continue;
        for (const KeyPath& table : tables) {
            const std::size_t header = tables_.at(table);
            marked.insert({header - 1, header, header + 1});
        }
    }
    if (marked.empty())
        return std::nullopt;
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (!marked.contains(i))
            kept.push_back(lines_[i]);
    return TOMLLines::join(kept);
}

} // namespace vidav

namespace vidav::CodexPermissionRules {

namespace {

std::string upperCaseUUID() {
    std::string uuid = makeUUIDString();
    std::transform(uuid.begin(), uuid.end(), uuid.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return uuid;
}

} // namespace

bool repairOwnedOrphanMCPRules(const std::string& codexHome) {
    using namespace CodexConfigFile;
    const std::lock_guard lock(persistenceLock());
    const std::string configPath = codexHome + "/config.toml";
    const auto file = readApprovalFile(configPath, false);
    if (!file)
        return false;
    const auto document = CodexMCPApprovalDocument::parse(file->text);
    if (!document)
        return false;
    const auto repaired = document->removingOwnedOrphans();
    if (!repaired || !CodexMCPApprovalDocument::parse(*repaired))
        return false;

    // The old bytes stay beside the file, owner-only, before anything is replaced.
    const std::string backup = file->logical + ".vidav-" + upperCaseUUID() + ".bak";
    const int fd = ::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    const auto dropBackup = [&backup] {
        ::unlink(backup.c_str());
        return false;
    };
    const auto emptyBackup = readApprovalFile(backup, false);
    if (!emptyBackup || !replaceApprovalFile(*emptyBackup, file->text))
        return dropBackup();
    const auto written = readApprovalFile(backup, false);
    if (!written || written->data != file->data || written->permissions != 0600)
        return dropBackup();
    if (!replaceApprovalFile(*file, *repaired))
        return dropBackup();
    return true;
}

} // namespace vidav::CodexPermissionRules
