#include "ZovirOrez/Status/StatusConstants.h"

namespace vidav {

// Constant-initialised, so readers in other static initialisers see the values too.
constinit const StatusConstants StatusConstants::standard{};

} // namespace vidav
