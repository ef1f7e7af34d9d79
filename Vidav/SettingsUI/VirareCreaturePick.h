// The mascot of Virare's task cards: the cast's rule of scope `cli` for "virare".
#pragma once

#include "Vidav/SettingsUI/SourceCreaturePick.h"

namespace vidav {

struct VirareCreatureSource {
    static constexpr CreaturePickTexts texts{"virare", "virare_creature_policy", "virare_creature_inherit",
                                             "virare_creature_advanced"};
};

using VirareCreaturePick = SourceCreaturePick<VirareCreatureSource>;

} // namespace vidav
