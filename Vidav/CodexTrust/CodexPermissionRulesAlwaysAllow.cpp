// "Always Allow" on a Codex request, stored in Codex's own files: an MCP tool's approval in config.toml, any
// other tool's command prefix as a `prefix_rule` in the rules file this application owns.
#include "Vidav/CodexTrust/CodexPermissionRules.h"
#include "Vidav/Installer/CodexMCPApprovalDocument.h"
#include "ZovirOrez/AgentFiles/TOMLLines.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace vidav::CodexPermissionRules {

namespace {

constexpr std::string_view kRulesCommentLine =
    "# Added by Quillmere when \"Always Allow\" is clicked for Codex.";

std::string rulesFolder(const std::string& codexHome) {
    return codexHome + "/rules";
}

std::string rulesPath(const std::string& codexHome) {
    return rulesFolder(codexHome) + "/vidav.rules";
}

std::string configPath(const std::string& codexHome) {
    return codexHome + "/config.toml";
}

// The approved config.toml for an MCP tool, or absent when it cannot be written.
std::optional<std::pair<ApprovalFile, std::string>> mcpApproval(const std::string& toolName,
                                                                const std::string& codexHome) {
    auto file = readApprovalFile(configPath(codexHome), false);
    if (!file)
        return std::nullopt;
    const auto document = CodexMCPApprovalDocument::parse(file->text);
    if (!document)
        return std::nullopt;
    const auto target = document->verifiedTarget(toolName);
    if (!target)
        return std::nullopt;
    auto text = document->settingApproval(target->first, target->second);
    if (!text)
        return std::nullopt;
    return std::pair(std::move(*file), std::move(*text));
}

std::optional<std::vector<std::string>> stringList(const JSONValue& value) {
    if (!value.is_array() || value.empty())
        return std::nullopt;
    std::vector<std::string> strings;
    for (const JSONValue& element : value) {
        if (!element.is_string())
            return std::nullopt;
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

std::optional<std::string> commandOf(const HookEvent& event) {
    if (!event.toolInput || !event.toolInput->is_object())
        return std::nullopt;
    const auto command = event.toolInput->find("command");
    if (command == event.toolInput->end() || !command->is_string())
        return std::nullopt;
    return command->get<std::string>();
}

} // namespace

bool canPersistAlwaysAllowRule(const HookEvent& event, const std::string& codexHome) {
    if (!StatusDriverRouting::isCodexEvent(event))
        return true;
    // The rules here are this machine's Codex's; a remote host's Codex never reads them.
    if (event.fromRemoteHost())
        return false;
    const std::string toolName = event.toolName.value_or("");
    if (toolName.starts_with("mcp__"))
        return mcpApproval(toolName, codexHome).has_value();
    const auto pattern = prefixPattern(event);
    return pattern && !pattern->empty() && readApprovalFile(rulesPath(codexHome), true).has_value();
}

bool persistAlwaysAllowRule(const HookEvent& event, const std::string& codexHome) {
    if (event.fromRemoteHost())
        return false;
    const std::lock_guard lock(persistenceLock());
    const std::string toolName = event.toolName.value_or("");
    if (toolName.starts_with("mcp__")) {
        if (!StatusDriverRouting::isCodexEvent(event))
            return false;
        const auto approval = mcpApproval(toolName, codexHome);
        return approval && replaceApprovalFile(approval->first, approval->second);
    }
    const auto pattern = prefixPattern(event);
    if (!pattern || pattern->empty())
        return false;
    std::error_code error;
    std::filesystem::create_directories(rulesFolder(codexHome), error);
    if (error)
        return false;
    const auto file = readApprovalFile(rulesPath(codexHome), true);
    if (!file)
        return false;
    if (rulesAlreadyAllow(*pattern, file->text))
        return true;
    std::string text = file->text;
    if (!text.empty() && !text.ends_with('\n'))
        text += '\n';
    text += std::string(kRulesCommentLine) + "\n";
    text += "prefix_rule(\n";
    text += "    " + patternLine(*pattern) + "\n";
    text += "    decision = \"allow\",\n";
    text += "    justification = \"Allowed from Quillmere Always Allow\",\n";
    text += ")\n";
    return replaceApprovalFile(*file, text);
}

std::optional<std::vector<std::string>> prefixPattern(const HookEvent& event) {
    const auto command = commandOf(event);
    // A suggestion may come from anywhere in the payload, the model-written tool input included: it counts
    // only when the command's own first words are that prefix, so allowing `ls` can never allow `rm`.
    if (auto suggested = findSuggestedPrefixRule(event.rawJSON)) {
        if (!command || shellPrefix(*command, suggested->size()) == suggested)
            return suggested;
    }
    if (event.toolName == "Bash" && command)
        return shellPrefix(*command, kShellPrefixTokenLimit);
    return std::nullopt;
}

std::optional<std::vector<std::string>> findSuggestedPrefixRule(const JSONValue& value) {
    if (value.is_object()) {
        for (const char* key : {"prefix_rule", "prefixRule"}) {
            const auto found = value.find(key);
            if (found == value.end())
                continue;
            if (auto list = stringList(*found))
                return list;
            if (found->is_object()) {
                const auto pattern = found->find("pattern");
                if (pattern != found->end())
                    if (auto list = stringList(*pattern))
                        return list;
            }
        }
        for (const auto& [key, member] : value.items())
            if (auto found = findSuggestedPrefixRule(member))
                return found;
        return std::nullopt;
    }
    if (value.is_array())
        for (const JSONValue& element : value)
            if (auto found = findSuggestedPrefixRule(element))
                return found;
    return std::nullopt;
}

std::optional<std::vector<std::string>> shellPrefix(std::string_view command, std::size_t maxTokens) {
    std::vector<std::string> words;
    std::string word;
    char quote = 0;
    const auto endWord = [&] {
        if (!word.empty())
            words.push_back(std::exchange(word, {}));
    };
    for (std::size_t i = 0; i < command.size() && words.size() < maxTokens; ++i) {
        const char c = command[i];
        // A backslash takes the next character literally, inside quotes or out.
        if (c == '\\') {
            if (i + 1 < command.size())
                word += command[++i];
            continue;
        }
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
            if (quote != 0)
                word += c;
            continue;
        }
        switch (c) {
        case '\'':
        case '"':
            quote = c;
            break;
        case '$':
            if (i + 1 < command.size() && command[i + 1] == '(')
                i = command.size();
            else
                word += c;
            break;
        // A command substitution in backquotes runs another command too; the rest are ends of the command.
        case '`':
        case '\n':
        case '|':
        case ';':
        case '<':
        case '>':
        case '&':
            i = command.size();
            break;
        case ' ':
        case '\t':
        case '\v':
        case '\f':
        case '\r':
            endWord();
            break;
        default:
            word += c;
        }
    }
    endWord();
    if (words.size() > maxTokens)
        words.resize(maxTokens);
    if (words.empty() || looksLikeEnvironmentAssignment(words.front()))
        return std::nullopt;
    return words;
}

bool looksLikeEnvironmentAssignment(std::string_view word) {
    const std::size_t equals = word.find('=');
    if (equals == std::string_view::npos || equals == 0)
        return false;
    for (std::size_t i = 0; i < equals; ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        if (!std::isalnum(c) && c != '_' && c < 0x80)
            return false;
    }
    return true;
}

std::string patternLine(const std::vector<std::string>& pattern) {
    std::string line = "pattern = [";
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (i > 0)
            line += ", ";
        line += '"';
        for (const char c : pattern[i]) {
            switch (c) {
            case '\\':
                line += "\\\\";
                break;
            case '"':
                line += "\\\"";
                break;
            case '\n':
                line += "\\n";
                break;
            case '\r':
                line += "\\r";
                break;
            default:
                line += c;
            }
        }
        line += '"';
    }
    return line + "],";
}

std::vector<std::string> prefixRuleBodies(std::string_view text) {
    std::string cleaned;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\n\r", start);
        if (end == std::string_view::npos)
            end = text.size();
        if (start > 0)
            cleaned += '\n';
        cleaned += stripTomlComment(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    std::vector<std::string> bodies;
    constexpr std::string_view word = "prefix_rule";
    std::size_t at = cleaned.find(word);
    while (at != std::string::npos) {
        std::size_t i = at + word.size();
        while (i < cleaned.size() && std::isspace(static_cast<unsigned char>(cleaned[i])))
            ++i;
        if (i >= cleaned.size() || cleaned[i] != '(') {
            at = cleaned.find(word, at + word.size());
            continue;
        }
        const std::size_t bodyStart = ++i;
        int depth = 1;
        TOMLLines::QuoteWalk walk;
        for (; i < cleaned.size(); ++i) {
            if (!walk.outside(cleaned[i]))
                continue;
            depth += cleaned[i] == '(' ? 1 : cleaned[i] == ')' ? -1 : 0;
            if (depth == 0)
                break;
        }
        if (i >= cleaned.size())
            break;
        bodies.push_back(cleaned.substr(bodyStart, i - bodyStart));
        at = cleaned.find(word, i + 1);
    }
    return bodies;
}

std::vector<std::string> topLevelRulePieces(std::string_view body) {
    std::vector<std::string> pieces;
    const auto keep = [&pieces](std::string_view piece) {
        if (!trimmed(piece).empty())
            pieces.emplace_back(piece);
    };
    int depth = 0;
    TOMLLines::QuoteWalk walk;
    std::size_t start = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (!walk.outside(c))
            continue;
        if (c == '[' || c == '(')
            ++depth;
        else if (c == ']' || c == ')')
            --depth;
        else if (c == ',' && depth == 0) {
            keep(body.substr(start, i - start));
            start = i + 1;
        }
    }
    keep(body.substr(std::min(start, body.size())));
    return pieces;
}

std::optional<std::string> ruleQuotedString(std::string_view text) {
    if (text.size() < 2 || (text.front() != '"' && text.front() != '\'') || text.back() != text.front())
        return std::nullopt;
    const char mark = text.front();
    const std::string_view inside = text.substr(1, text.size() - 2);
    std::string result;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        const char c = inside[i];
        if (c == mark)
            return std::nullopt;
        if (c != '\\') {
            result += c;
            continue;
        }
        if (++i >= inside.size())
            return std::nullopt;
        switch (inside[i]) {
        case 'n':
            result += '\n';
            break;
        case 'r':
            result += '\r';
            break;
        case 't':
            result += '\t';
            break;
        case '\\':
        case '"':
        case '\'':
            result += inside[i];
            break;
        default:
            return std::nullopt;
        }
    }
    return result;
}

std::optional<std::vector<std::string>> ruleStringList(std::string_view text) {
    if (text.size() < 2 || text.front() != '[' || text.back() != ']')
        return std::nullopt;
    std::vector<std::string> strings;
    for (const std::string& piece : topLevelRulePieces(text.substr(1, text.size() - 2))) {
        auto string = ruleQuotedString(trimmed(piece));
        if (!string)
            return std::nullopt;
        strings.push_back(std::move(*string));
    }
    return strings;
}

std::optional<ParsedPrefixRule> parsedPrefixRule(std::string_view body) {
    ParsedPrefixRule rule{{}, "allow"};
    for (const std::string& piece : topLevelRulePieces(body)) {
        const std::size_t equals = piece.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = trimmed(std::string_view(piece).substr(0, equals));
        const std::string value = trimmed(std::string_view(piece).substr(equals + 1));
        if (key == "pattern") {
            auto pattern = ruleStringList(value);
            if (!pattern)
                return std::nullopt;
            rule.pattern = std::move(*pattern);
        } else if (key == "decision") {
            auto decision = ruleQuotedString(value);
            if (!decision)
                return std::nullopt;
            rule.decision = std::move(*decision);
        }
    }
    if (rule.pattern.empty())
        return std::nullopt;
    return rule;
}

std::vector<ParsedPrefixRule> parsedPrefixRules(std::string_view text) {
    std::vector<ParsedPrefixRule> rules;
    for (const std::string& body : prefixRuleBodies(text))
        if (auto rule = parsedPrefixRule(body))
            rules.push_back(std::move(*rule));
    return rules;
}

bool rulesAlreadyAllow(const std::vector<std::string>& pattern, std::string_view text) {
    for (const ParsedPrefixRule& rule : parsedPrefixRules(text))
        if (rule.pattern == pattern && rule.decision == "allow")
            return true;
    return false;
}

} // namespace vidav::CodexPermissionRules
