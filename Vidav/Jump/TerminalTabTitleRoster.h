// The Terminal.app tab titles last read, by terminal device. Main thread only.
#pragma once

#include "Vidav/Jump/TerminalTabTitleReader.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/Time.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class TerminalTabTitleRoster {
public:
    TerminalTabTitleRoster(Duration ttl, VidavClock now) : ttl(ttl), now(std::move(now)) {}

    /// Replaces every title (a later row for a device wins) and stamps `loadedAt`; an empty list clears all.
    void ingest(const std::vector<TerminalTabTitle>& titles);
    /// The device's title as stored; none for an empty or unknown device or a blank title. Answers from the
    /// last ingest, however old.
    std::optional<std::string> title(const std::string& tty) const;

    Duration ttl;
    VidavClock now;
    std::map<std::string, std::string> titlesByTTY;
    std::optional<TimePoint> loadedAt;
};

} // namespace vidav
