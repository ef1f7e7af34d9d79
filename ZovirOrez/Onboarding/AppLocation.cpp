#include "ZovirOrez/Onboarding/AppLocation.h"

namespace vidav::AppLocation {

bool needsMoveNote(const std::string& bundlePath,
                   const std::function<bool(const std::string&)>& volumeIsReadOnly) {
    if (bundlePath.find(translocationMarker) != std::string::npos)
        return true;
    return volumeIsReadOnly && volumeIsReadOnly(bundlePath);
}

} // namespace vidav::AppLocation
