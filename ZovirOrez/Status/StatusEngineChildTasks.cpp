// Child tasks folded onto their parent's card.
#include "ZovirOrez/Status/StatusEngine.h"

namespace vidav {

// Observations of folded children and the end of a hooked child change nothing yet.
void StatusEngine::applyChildTasks(const ChildTaskObservation&, SessionSnapshot&, TimePoint) const {}
void StatusEngine::endHookedChildTask(const std::string&, SessionSnapshot&, TimePoint) const {}

} // namespace vidav
