// Notification and elicitation hooks.
#include "ZovirOrez/Status/StatusEngine.h"

namespace vidav {

// Notifications and elicitations open and close no asks yet.
void StatusEngine::applyNotification(const HookEvent&, SessionSnapshot&, TimePoint) const {}
void StatusEngine::openElicitation(const std::string&, SessionSnapshot&, TimePoint) const {}
void StatusEngine::closeElicitation(SessionSnapshot&, TimePoint) const {}

} // namespace vidav
