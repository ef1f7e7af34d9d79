// The status driver compiled once for AppState's asks; every other file sees only its declarations.
#include "Vidav/AppState/AppState.h"
#include "ZovirOrez/Status/StatusDriverDefinitions.h"

namespace vidav {

template class StatusDriver<PermissionRequest, QuestionRequest>;

} // namespace vidav
