// Notification and elicitation hooks.
#include "ZovirOrez/Status/StatusEngineRules.h"

namespace vidav::status_engine {

// Notifications and elicitations open and close no asks yet.
void applyNotification(const HookEvent&, SessionSnapshot&, TimePoint) {}
void openElicitation(const std::string&, SessionSnapshot&, TimePoint) {}
void closeElicitation(SessionSnapshot&, TimePoint) {}

} // namespace vidav::status_engine
