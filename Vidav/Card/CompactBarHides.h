// The compact bar lets an archived card go, as the archive tells it. The completion channel keeps the bar's
// queue; the port lives here, beside the archive, because the completion side stands on this folder.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <string>

namespace vidav {

class CompactBarHides : public virtual PortProvider {
public:
    virtual ~CompactBarHides() = default;
    virtual void compactBarDidHideSession(const std::string& sessionId) = 0;
};

} // namespace vidav
