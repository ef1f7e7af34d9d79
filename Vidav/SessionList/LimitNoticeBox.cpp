#include "Vidav/SessionList/LimitNoticeBox.h"

#include "Vidav/L10n/L10n.h"

namespace vidav::LimitNoticeBox {

std::string title(const LimitNoticePlan& plan, const L10n& l10n) {
    if (plan.count == 1)
        return l10n["limit_box_one"];
    return l10n.format("limit_box_many", {std::to_string(plan.count)});
}

std::string spokenStatement(const LimitNoticePlan& plan, const L10n& l10n) {
    std::string spoken = title(plan, l10n);
    if (plan.sentence)
        spoken += ". " + *plan.sentence;
    return spoken;
}

} // namespace vidav::LimitNoticeBox
