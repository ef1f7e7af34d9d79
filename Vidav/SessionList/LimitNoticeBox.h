// What the limit notice above the list says: its heading by the number of stalls, and what it speaks.
#pragma once

#include "ZovirOrez/SessionList/LimitNoticePlan.h"

#include <string>

namespace vidav {

class L10n;

namespace LimitNoticeBox {

/// "At its usage limit" for one stall, else "n sessions at their usage limit".
std::string title(const LimitNoticePlan& plan, const L10n& l10n);
/// The heading, and after ". " the stalls' one sentence when they share it.
std::string spokenStatement(const LimitNoticePlan& plan, const L10n& l10n);

} // namespace LimitNoticeBox

} // namespace vidav
