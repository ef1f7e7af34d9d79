// A desktop-app card the archive brought back, as the archive tells it: its source does not withdraw it again
// at once. The app card channel keeps when each came back; the port lives here, beside the archive, because
// the app cards' side stands on this folder.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <string>

namespace vidav {

class AppCardRestores : public virtual PortProvider {
public:
    virtual ~AppCardRestores() = default;
    virtual void noteRestored(const std::string& sessionId, TimePoint at) = 0;
};

} // namespace vidav
