// The mascot of the desktop chat app's conversation cards: the cast's rule of scope `cli` for "claudechat".
#pragma once

#include "Vidav/SettingsUI/SourceCreaturePick.h"

namespace vidav {

struct ClaudechatCreatureSource {
    static constexpr CreaturePickTexts texts{"claudechat", "claudechat_creature_policy",
                                             "claudechat_creature_inherit", "claudechat_creature_advanced"};
};

using ClaudechatCreaturePick = SourceCreaturePick<ClaudechatCreatureSource>;

} // namespace vidav
