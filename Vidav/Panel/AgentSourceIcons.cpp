#include "Vidav/Panel/AgentSourceIcons.h"

#include "ZovirOrez/Support/Text.h"

#include <array>
#include <cmath>
#include <utility>

namespace vidav::AgentSourceIcons {
namespace {

// Several sources share one icon file.
constexpr std::array<std::pair<std::string_view, std::string_view>, 30> iconFiles{{
    {"claude", "claude"},
    {"codex", "codex"},
    {"gemini", "gemini"},
    {"antigravity", "antigravity"},
    {"google-antigravity", "gemini"},
    {"cursor", "cursor"},
    {"cursor-cli", "cursor"},
    {"trae", "trae"},
    {"traecn", "trae"},
    {"traecli", "trae"},
    {"traecli-next", "trae"},
    {"copilot", "copilot"},
    {"qoder", "qoder"},
    {"qoder-cli", "qoder"},
    {"qoderwork", "qoder"},
    {"droid", "factory"},
    {"codebuddy", "codebuddy"},
    {"codybuddycn", "codebuddy"},
    {"stepfun", "stepfun"},
    {"workbuddy", "workbuddy"},
    {"hermes", "hermes"},
    {"qwen", "qwen"},
    {"kimi", "kimi"},
    {"pi", "pi"},
    {"omp", "pi"},
    {"opencode", "opencode"},
    {"cline", "cline"},
    {"kiro", "kiro"},
    {"openclaw", "openclaw"},
    {"virare", "virare"},
}};

/// The Unicode scalars of UTF-8 text; a byte that starts no valid sequence reads as U+FFFD.
template <typename Visit> void forEachScalar(std::string_view text, Visit visit) {
    std::size_t index = 0;
    while (index < text.size()) {
        const auto lead = static_cast<unsigned char>(text[index]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        char32_t scalar = length == 1   ? lead
                          : length == 2 ? lead & 0x1F
                          : length == 3 ? lead & 0x0F
                                        : lead & 0x07;
        bool valid = length != 0 && index + length <= text.size();
        for (std::size_t next = 1; valid && next < length; ++next) {
            const auto byte = static_cast<unsigned char>(text[index + next]);
            valid = (byte & 0xC0) == 0x80;
            scalar = (scalar << 6) | (byte & 0x3F);
        }
        if (!valid) {
            visit(U'\uFFFD');
            ++index;
            continue;
        }
        visit(scalar);
        index += length;
    }
}

// A CLI edition shares its application's initial and adds "›", the shell's prompt; a regional edition takes
// its region's letter. Dark ink only where the fill is too light for white. No fill is one of the desktop's
// mark colours (the red of an error, the green of a success, the blue of a link): a tile is not read as one.
constexpr std::array<std::pair<std::string_view, DrawnMark>, 30> drawnMarks{{
    {"claude", {"Cl", 0xC8643B}},
    {"claudechat", {"Ch", 0x8F3F24}},
    {"codex", {"Cx", 0x10866B}},
    {"gemini", {"Ge", 0x3A6FD8}},
    {"antigravity", {"Ag", 0x7048E8}},
    {"google-antigravity", {"GA", 0x4C2FB0}},
    {"cursor", {"Cu", 0x2B2D31}},
    {"cursor-cli", {"C\u203A", 0x5C6370}},
    {"trae", {"Tr", 0xE03131}},
    {"traecn", {"TC", 0xA61E4D}},
    {"traecli", {"T\u203A", 0xF76707}},
    {"copilot", {"Co", 0x1098AD}},
    {"qoder", {"Qo", 0x2F9E44}},
    {"qoder-cli", {"Q\u203A", 0x5C940D}},
    {"qoderwork", {"QW", 0xA9E34B, 0x1B2B0A}},
    {"droid", {"Dr", 0xD9480F}},
    {"codebuddy", {"CB", 0x1971C2}},
    {"codybuddycn", {"CN", 0x0B4F8A}},
    {"stepfun", {"SF", 0xF06595}},
    {"opencode", {"Op", 0x495057}},
    {"workbuddy", {"WB", 0x099268}},
    {"hermes", {"He", 0xC2255C}},
    {"openclaw", {"Ow", 0xC92A2A}},
    {"qwen", {"Qn", 0x5F3DC4}},
    {"kimi", {"Ki", 0x15AABF}},
    {"pi", {"Pi", 0xFCC419, 0x2B1D00}},
    {"kiro", {"Kr", 0x9C36B5}},
    {"cline", {"Ci", 0x862E9C}},
    {"zcode", {"Zc", 0x82C91E, 0x1B2B0A}},
    {"virare", {"Vi", 0x3B5BDB}},
}};

} // namespace

std::optional<DrawnMark> drawnMark(std::string_view source) {
    for (const auto& [id, mark] : drawnMarks)
        if (id == source)
            return mark;
    return std::nullopt;
}

std::optional<std::string_view> iconFile(std::string_view source) {
    for (const auto& [id, file] : iconFiles) {
        if (id == source)
            return file;
    }
    return std::nullopt;
}

std::optional<AppearanceVariants> appearanceVariants(std::string_view source) {
    if (source == "virare")
        return AppearanceVariants{"virare-light", "virare"};
    return std::nullopt;
}

std::optional<TileArt> tileArt(std::string_view source) {
    if (source == "virare")
        return TileArt{"virare", 0.845};
    if (source == "claudechat")
        return TileArt{"claude", 0.65};
    return std::nullopt;
}

std::string monogramLetter(std::string_view source) {
    const std::size_t first = source.find_first_not_of('.');
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = source.find_last_not_of('.');
    const std::string_view trimmed = source.substr(first, last - first + 1);
    std::string letter = prefixCharacters(trimmed, 1).value_or(std::string(trimmed.substr(0, 1)));
    // Upper case for ASCII here; the painter upper-cases the rest with the platform's rules.
    for (char& byte : letter) {
        if (byte >= 'a' && byte <= 'z')
            byte = static_cast<char>(byte - 'a' + 'A');
    }
    return letter;
}

std::uint32_t monogramFold(std::string_view source) {
    std::uint64_t fold = 0;
    forEachScalar(source, [&](char32_t scalar) { fold = (fold * 31 + scalar) % (std::uint64_t{1} << 31); });
    return static_cast<std::uint32_t>(fold);
}

double monogramHue(std::string_view source) {
    return static_cast<double>(monogramFold(source) % 360) / 360.0;
}

bool isDrawableSize(double size) {
    return std::isfinite(size) && size > 0 && size <= maxSize;
}

std::optional<std::string> cacheKey(std::string_view source, double size) {
    if (!isDrawableSize(size))
        return std::nullopt;
    return std::string(source) + "_" + std::to_string(static_cast<long long>(std::trunc(size)));
}

} // namespace vidav::AgentSourceIcons
