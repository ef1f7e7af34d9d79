#include "Vidav/SettingsUI/NoticesLoader.h"

#include "Vidav/SettingsUI/ChangelogLoader.h"

namespace vidav::NoticesLoader {

std::vector<std::filesystem::path> defaultCandidates() {
    return ShippedDocuments::candidates("THIRD-PARTY-NOTICES.md");
}

std::optional<std::string> text(const std::vector<std::filesystem::path>& candidates) {
    return ShippedDocuments::text(candidates);
}

} // namespace vidav::NoticesLoader
