#include "Vidav/Shell/AppVersion.h"

namespace vidav::AppVersion {

namespace {

#ifdef VIDAV_VERSION
constexpr std::optional<std::string_view> versionEntry = VIDAV_VERSION;
#else
constexpr std::optional<std::string_view> versionEntry;
#endif

#ifdef VIDAV_BUILD_NUMBER
constexpr std::optional<std::string_view> buildEntry = VIDAV_BUILD_NUMBER;
#else
constexpr std::optional<std::string_view> buildEntry;
#endif

} // namespace

std::string orFallback(std::optional<std::string_view> entry, std::string_view fallback) {
    return std::string(entry && !entry->empty() ? *entry : fallback);
}

std::string current() {
    return orFallback(versionEntry, "1.0");
}

std::string build() {
    return orFallback(buildEntry, "0");
}

} // namespace vidav::AppVersion
