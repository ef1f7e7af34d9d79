#include "ZovirOrez/Claudechat/VirareSessionSidecar.h"

#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/SmallFile.h"

#include <sys/stat.h>

namespace vidav {

void VirareSessionSidecar::decodeFields(JSONReader& reader) {
    reader.optional("title", title);
    reader.optional("userSelectedFolders", userSelectedFolders);
    reader.optional("model", model);
}

JSONDecoded<VirareSessionSidecar> VirareSessionSidecar::fromJSON(const JSONValue& json) {
    return decodeJSON<VirareSessionSidecar>(json);
}

std::optional<VirareSessionSidecar> VirareSessionSidecar::read(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    // The reader below opens what the path names; a link is refused here, before it is followed.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const auto text = readSmallRegularFile(path, maxBytes);
    if (!text)
        return std::nullopt;
    const auto json = parseJSONQuietly(*text);
    if (!json || !json->is_object())
        return std::nullopt;
    auto decoded = fromJSON(*json);
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}

} // namespace vidav
