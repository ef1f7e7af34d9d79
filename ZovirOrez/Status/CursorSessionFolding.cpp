#include "ZovirOrez/Status/CursorSessionFolding.h"

#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Support/UUID.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace vidav::CursorSessionFolding {
namespace {

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty())
            parts.push_back(part);
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

} // namespace

std::optional<std::string> parentConversationId(std::string_view transcriptPath) {
    const auto path = trimmedNonEmpty(transcriptPath);
    if (!path)
        return std::nullopt;
    const auto parts = components(*path);
    const auto last = std::ranges::find(parts.rbegin(), parts.rend(), transcriptsFolder);
    if (last == parts.rend() || last == parts.rbegin())
        return std::nullopt;
    const std::string_view next = *std::prev(last);
    if (!isUUIDText(next))
        return std::nullopt;
    return std::string(next);
}

std::optional<std::string> foldTarget(std::string_view childSessionId,
                                      std::optional<std::string_view> transcriptPath) {
    const auto child = trimmedNonEmpty(childSessionId);
    if (!child || !transcriptPath)
        return std::nullopt;
    auto parent = parentConversationId(*transcriptPath);
    if (!parent || *parent == *child)
        return std::nullopt;
    return parent;
}

} // namespace vidav::CursorSessionFolding
