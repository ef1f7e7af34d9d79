// herdr's names of the cards as the panel's fold reads them: each card's pane name and workspace label. The
// herdr channel keeps them; the port lives here because the fold's folder stands on this one.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <map>
#include <string>

namespace vidav {

class HerdrCardNames : public virtual PortProvider {
public:
    virtual ~HerdrCardNames() = default;
    virtual const std::map<std::string, std::string>& sessionPaneNames() const = 0;
    virtual const std::map<std::string, std::string>& sessionWorkspaceLabels() const = 0;
};

} // namespace vidav
