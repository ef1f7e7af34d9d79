// Child tasks folded onto their parent's card.
#include "ZovirOrez/Status/StatusEngineRules.h"

namespace vidav::status_engine {

// Observations of folded children and the end of a hooked child change nothing yet.
void applyChildTasks(const ChildTaskObservation&, SessionSnapshot&, TimePoint) {}
void endHookedChildTask(const std::string&, SessionSnapshot&, TimePoint) {}

} // namespace vidav::status_engine
