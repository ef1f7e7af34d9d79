// Whether the application runs from a place it should be moved away from: a quarantined copy the system
// runs from a random path, or a read-only volume such as a mounted disk image.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vidav::AppLocation {

inline constexpr std::string_view translocationMarker = "/AppTranslocation/";

/// True when `bundlePath` contains the translocation marker (then `volumeIsReadOnly` is not asked), else
/// the reader's answer for it.
[[nodiscard]] bool needsMoveNote(const std::string& bundlePath,
                                 const std::function<bool(const std::string&)>& volumeIsReadOnly);

} // namespace vidav::AppLocation
