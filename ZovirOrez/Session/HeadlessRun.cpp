#include "ZovirOrez/Session/HeadlessRun.h"

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/CompilerWarnings.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>

namespace vidav::HeadlessRun {

bool isHeadless(std::optional<std::string_view> entrypoint) {
    if (!entrypoint)
        return false;
    const std::string candidate = trimmed(*entrypoint);
    return std::find(headlessEntrypoints.begin(), headlessEntrypoints.end(), candidate) !=
           headlessEntrypoints.end();
}

bool isHeadless(const SessionSnapshot& session) {
    if (!session.entrypoint)
        return false;
    return isHeadless(std::string_view(*session.entrypoint));
}

std::optional<std::string> entrypoint(std::string_view transcriptText) {
    VIDAV_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
    const std::string quotedKey = "\"" + std::string(transcriptKey) + "\"";
    VIDAV_GCC12_RESTRICT_FALSE_POSITIVE_END
    std::size_t start = 0;
    while (start < transcriptText.size()) {
        std::size_t end = transcriptText.find('\n', start);
        if (end == std::string_view::npos)
            end = transcriptText.size();
        const std::string_view line = transcriptText.substr(start, end - start);
        start = end + 1;
        // Most lines never mention the key; only those are parsed.
        if (line.empty() || line.find(quotedKey) == std::string_view::npos)
            continue;
        const auto record = parseJSON(line);
        if (!record || !record->is_object())
            continue;
        const auto found = record->find(std::string(transcriptKey));
        if (found == record->end() || !found->is_string())
            continue;
        if (auto value = trimmedNonEmpty(found->get_ref<const std::string&>()))
            return value;
    }
    return std::nullopt;
}

} // namespace vidav::HeadlessRun
