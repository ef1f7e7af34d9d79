// What the Terminal.app tab titles ask once a fetch landed: the cards' name inputs are made again, so each
// candidate shows its tab's title. The herdr channel keeps the name inputs; it reads the tab titles in turn,
// so it is built after them and the titles are bound to it once, where the state connects the two.
#pragma once

#include "ZovirOrez/Support/Port.h"

namespace vidav {

class NameInputRebuilds : public virtual PortProvider {
public:
    virtual ~NameInputRebuilds() = default;
    /// Makes every card's name input again, herdr's rows joined afresh.
    virtual void rebuildNameInputs() = 0;
};

} // namespace vidav
