// The agent, model and terminal labels a card shows beside its title.
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/Text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <utility>

namespace vidav {
namespace {

using Label = std::pair<std::string_view, std::string_view>;

constexpr std::array<Label, 29> sourceLabels{{
    {"claude", "Claude"},
    {"codex", "Codex"},
    {"gemini", "Gemini"},
    {"cursor", "Cursor"},
    {"cursor-cli", "Cursor CLI"},
    {"trae", "Trae"},
    {"traecn", "Trae CN"},
    {"traecli", "Traecli"},
    {"qoder", "Qoder"},
    {"qoder-cli", "Qoder CLI"},
    {"qoderwork", "QoderWork"},
    {"droid", "Factory"},
    {"codebuddy", "CodeBuddy"},
    {"codybuddycn", "CodyBuddyCN"},
    {"stepfun", "StepFun"},
    {"opencode", "OpenCode"},
    {"antigravity", "AntiGravity"},
    {"google-antigravity", "Google Antigravity"},
    {"workbuddy", "WorkBuddy"},
    {"hermes", "Hermes"},
    {"openclaw", "OpenClaw"},
    {"qwen", "Qwen Code"},
    {"kimi", "Kimi Code CLI"},
    {"pi", "Pi"},
    {"kiro", "Kiro"},
    {"cline", "Cline"},
    {"zcode", "ZCode"},
    {"virare", "Virare"},
    {"claudechat", "Claude Chat"},
}};

/// How a bundle identifier (lower-cased) is matched.
enum class Match { contains, equals };
struct BundleRule {
    Match match;
    std::string_view pattern;
    std::string_view name; ///< empty for the JetBrains rule, whose product comes from jetBrainsProducts
};

constexpr std::string_view ghosttyBundleId = "com.mitchellh.ghostty";

constexpr std::array<BundleRule, 18> bundleRules{{
    {Match::contains, "cmux", "cmux"},
    {Match::contains, "warp", "Warp"},
    {Match::equals, ghosttyBundleId, "Ghostty"},
    {Match::contains, "iterm2", "iTerm2"},
    {Match::contains, "kitty", "Kitty"},
    {Match::contains, "alacritty", "Alacritty"},
    {Match::contains, "wezterm", "WezTerm"},
    {Match::contains, "vscode", "VS Code"},
    {Match::contains, "vscodium", "VS Code"},
    {Match::equals, "com.trae.app", "Trae"},
    {Match::contains, "windsurf", "Windsurf"},
    {Match::contains, "jetbrains", ""},
    {Match::contains, "zed", "Zed"},
    {Match::contains, "xcode", "Xcode"},
    {Match::equals, "com.apple.dt.xcode", "Xcode"},
    {Match::contains, "panic.nova", "Nova"},
    {Match::contains, "android.studio", "Android Studio"},
    {Match::contains, "antigravity", "Antigravity"},
}};

constexpr std::array<Label, 9> jetBrainsProducts{{
    {"intellij", "IDEA"},
    {"pycharm", "PyCharm"},
    {"webstorm", "WebStorm"},
    {"goland", "GoLand"},
    {"clion", "CLion"},
    {"rider", "Rider"},
    {"rubymine", "RubyMine"},
    {"phpstorm", "PhpStorm"},
    {"datagrip", "DataGrip"},
}};

constexpr std::array<BundleRule, 7> termAppRules{{
    {Match::contains, "cmux", "cmux"},
    {Match::equals, "ghostty", "Ghostty"},
    {Match::contains, "iterm", "iTerm2"},
    {Match::contains, "warp", "Warp"},
    {Match::contains, "alacritty", "Alacritty"},
    {Match::contains, "kitty", "Kitty"},
    {Match::contains, "terminal", "Terminal"},
}};

constexpr std::array<BundleRule, 12> ideMarkers{{
    {Match::contains, "vscode", ""},
    {Match::contains, "vscodium", ""},
    {Match::equals, "com.trae.app", ""},
    {Match::contains, "windsurf", ""},
    {Match::contains, "codeium", ""},
    {Match::contains, "jetbrains", ""},
    {Match::contains, "zed", ""},
    {Match::contains, "xcode", ""},
    {Match::equals, "com.apple.dt.xcode", ""},
    {Match::contains, "panic.nova", ""},
    {Match::contains, "android.studio", ""},
    {Match::contains, "antigravity", ""},
}};

constexpr std::array<std::string_view, 5> modelFamilies{"opus", "sonnet", "haiku", "fable", "gemini"};

bool matches(const BundleRule& rule, std::string_view lowered) {
    return rule.match == Match::equals ? lowered == rule.pattern
                                       : lowered.find(rule.pattern) != std::string_view::npos;
}

std::optional<std::string> nameFromBundleRules(std::string_view bundleId) {
    const std::string lowered = lowercased(bundleId);
    for (const BundleRule& rule : bundleRules) {
        if (!matches(rule, lowered))
            continue;
        if (!rule.name.empty())
            return std::string(rule.name);
        for (const auto& [marker, product] : jetBrainsProducts)
            if (lowered.find(marker) != std::string::npos)
                return std::string(product);
        return "JetBrains";
    }
    return std::nullopt;
}

/// Each word's first letter upper case and the rest lower case, as the platform capitalises.
std::string capitalised(std::string_view text) {
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toTitle(nullptr, icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::string SessionSnapshot::sourceLabel() const {
    for (const auto& [key, label] : sourceLabels)
        if (key == source)
            return std::string(label);
    const auto custom = AgentSources::loadCustomSourceNames();
    if (const auto found = custom.find(source); found != custom.end())
        return found->second;
    return capitalised(source);
}

std::optional<std::string> SessionSnapshot::shortModelName() const {
    if (!model)
        return std::nullopt;
    const std::string lowered = lowercased(*model);
    for (const std::string_view family : modelFamilies)
        if (lowered.find(family) != std::string::npos)
            return std::string(family);
    std::string_view lastPiece;
    std::string_view rest = *model;
    while (!rest.empty()) {
        const auto dash = rest.find('-');
        const std::string_view piece = rest.substr(0, dash);
        if (!piece.empty())
            lastPiece = piece;
        if (dash == std::string_view::npos)
            break;
        rest.remove_prefix(dash + 1);
    }
    if (!lastPiece.empty())
        if (const auto length = characterCount(lastPiece); length && *length <= 8)
            return std::string(lastPiece);
    return prefixCharacters(*model, 8).value_or(*model);
}

bool SessionSnapshot::isPlaceholderModel(std::string_view model) {
    while (!model.empty() && isBlank(model.front()))
        model.remove_prefix(1);
    while (!model.empty() && isBlank(model.back()))
        model.remove_suffix(1);
    return model.starts_with('<') && model.ends_with('>');
}

bool SessionSnapshot::showsVirarePresenceChip() const {
    return source == "virare" && !virareAuditDriven;
}

bool SessionSnapshot::isIDETerminal() const {
    if (!termBundleId)
        return false;
    if (AgentSources::lookup(AgentSources::appBundleSources, *termBundleId) ==
        std::optional<std::string_view>(source))
        return false;
    if (AgentSources::lookup(AgentSources::appBundleNames, *termBundleId))
        return true;
    const std::string lowered = lowercased(*termBundleId);
    return std::ranges::any_of(ideMarkers, [&](const BundleRule& rule) { return matches(rule, lowered); });
}

std::optional<std::string> SessionSnapshot::terminalName() const {
    if (isRemote())
        return remoteDisplayName().value_or("Remote");
    if (termBundleId) {
        if (const auto appName = AgentSources::lookup(AgentSources::appBundleNames, *termBundleId))
            return std::string(*appName);
        if (auto name = nameFromBundleRules(*termBundleId))
            return name;
    }
    if (supersetWorkspaceId || supersetPaneId)
        return "Superset";
    if (!termApp)
        return std::nullopt;
    const std::string lowered = lowercased(*termApp);
    for (const BundleRule& rule : termAppRules)
        if (matches(rule, lowered))
            return std::string(rule.name);
    return termApp;
}

std::optional<std::string> SessionSnapshot::subtitle() const {
    if (!cwd)
        return remoteDisplayName() ? remoteDisplayName() : model;
    std::vector<std::string_view> pieces;
    std::string_view rest = *cwd;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        if (const std::string_view piece = rest.substr(0, slash); !piece.empty())
            pieces.push_back(piece);
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    std::string path =
        pieces.size() >= 2 ? std::string(pieces[pieces.size() - 2]) + "/" + std::string(pieces.back()) : *cwd;
    if (const auto host = remoteDisplayName())
        path += " \u00B7 " + *host;
    return path;
}

} // namespace vidav
