// Codex's config.toml as a strict line-based document, for writing one MCP tool's approval and removing the
// approvals this application added whose server is gone. Every document it does not fully understand is
// refused, and every line it does not write passes through byte for byte.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vidav {

class CodexMCPApprovalDocument {
public:
    struct OtherValue {
        bool operator==(const OtherValue&) const = default;
    };
    /// A quoted string, an array of quoted strings, a Boolean, or another number or array.
    using Value = std::variant<std::string, std::vector<std::string>, bool, OtherValue>;

    struct Field {
        Value value;
        std::size_t line = 0;
    };

    using KeyPath = std::vector<std::string>;

    static constexpr std::size_t kMaxBytes = 1'048'576;
    static constexpr std::size_t kMaxLines = 4'096;
    static constexpr std::string_view ownedCommentLine =
        "# Added by Quillmere when \"Always Allow\" is clicked for a Codex MCP tool.";
    static constexpr std::string_view approvalLine = "approval_mode = \"approve\"";

    /// Absent for any text that breaks one of the document's rules.
    [[nodiscard]] static std::optional<CodexMCPApprovalDocument> parse(std::string_view text);

    /// Whether an approval of `tool` on `server` may be written.
    bool supports(const std::string& server, const std::string& tool) const;
    /// The one supported server and tool that "mcp__<server>__<tool>" stands for.
    std::optional<std::pair<std::string, std::string>> verifiedTarget(std::string_view toolName) const;
    /// The whole new text with the tool approved, checked by parsing it again.
    std::optional<std::string> settingApproval(const std::string& server, const std::string& tool) const;
    /// The whole new text without this application's approval blocks whose server is gone; absent when
    /// there are none.
    std::optional<std::string> removingOwnedOrphans() const;

    /// The header this application writes for a table path.
    static std::string canonicalHeader(const KeyPath& path);

    // The line readers the document is built from, open for their tests.
    static std::optional<std::string> uncomment(std::string_view line);
    static std::optional<std::vector<std::string>> split(std::string_view text, char separator);
    static std::optional<std::string> quoted(std::string_view text);
    static std::optional<KeyPath> keyPath(std::string_view text);
    static std::optional<std::size_t> unquotedEquals(std::string_view line);
    static std::optional<Value> value(std::string_view text);

private:
    std::vector<std::string> lines_;
    std::map<KeyPath, std::size_t> tables_;
    std::map<KeyPath, Field> fields_;

    std::string joined() const;
    const Field* field(const KeyPath& path) const;
};

} // namespace vidav

namespace vidav::CodexPermissionRules {

/// Removes the application's own orphaned MCP approval blocks from `<codexHome>/config.toml`, keeping a
/// backup of the old bytes beside it; true when the file was rewritten.
bool repairOwnedOrphanMCPRules(const std::string& codexHome);

} // namespace vidav::CodexPermissionRules
