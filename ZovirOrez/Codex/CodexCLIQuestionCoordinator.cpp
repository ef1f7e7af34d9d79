#include "ZovirOrez/Codex/CodexCLIQuestionCoordinator.h"

#include <optional>

namespace vidav {
namespace {

/// The lower-case canonical text of a UUID written 8-4-4-4-12 in hexadecimal digits of either case;
/// absent for anything else.
std::optional<std::string> coordinatorUUIDText(std::string_view text) {
    if (text.size() != 36)
        return std::nullopt;
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        char& c = out[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return std::nullopt;
        } else if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return std::nullopt;
        }
    }
    return out;
}

bool isNonEmptyThreadObject(const AnyCodableLike* value) {
    return value != nullptr && value->asObject() != nullptr && !value->asObject()->empty();
}

std::size_t coordinatorRecordHash(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace

bool CodexCLIQuestionCoordinator::validActive(const AnyCodableLike* result, std::string_view thread) {
    if (!isNonEmptyThreadObject(result))
        return false;
    const AnyCodableLike* record = result->member("thread");
    if (!isNonEmptyThreadObject(record))
        return false;
    const AnyCodableLike* id = record->member("id");
    const auto idText = id != nullptr ? id->asString() : std::nullopt;
    const auto canonical = idText ? coordinatorUUIDText(*idText) : std::nullopt;
    if (!canonical || *canonical != thread)
        return false;
    const AnyCodableLike* cwd = record->member("cwd");
    const auto folder = cwd != nullptr ? cwd->asString() : std::nullopt;
    if (!folder || !folder->starts_with('/'))
        return false;
    const AnyCodableLike* status = record->member("status");
    if (!isNonEmptyThreadObject(status))
        return false;
    const AnyCodableLike* type = status->member("type");
    return type != nullptr && type->asString() == "active";
}

} // namespace vidav

std::size_t std::hash<vidav::CodexCLIQuestionCoordinator::Fact>::operator()(
    const vidav::CodexCLIQuestionCoordinator::Fact& fact) const noexcept {
    const std::hash<std::string> text;
    std::size_t seed = text(fact.thread);
    seed = vidav::coordinatorRecordHash(seed, text(fact.turn));
    return vidav::coordinatorRecordHash(seed, text(fact.item));
}

std::size_t std::hash<vidav::CodexCLIQuestionCoordinator::Resolution>::operator()(
    const vidav::CodexCLIQuestionCoordinator::Resolution& resolution) const noexcept {
    const std::size_t seed = std::hash<std::string>()(resolution.thread);
    const auto& request = resolution.request;
    const std::size_t id = request.isInteger() ? std::hash<std::int64_t>()(*request.asInteger())
                                               : std::hash<std::string>()(*request.asString()) ^ 1;
    return vidav::coordinatorRecordHash(seed, id);
}
