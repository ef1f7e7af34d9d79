// Whether a Virare card shows its model chip and its elapsed-time chip.
#pragma once

namespace vidav::VirareCardChips {

/// The panel-wide chip setting (`appearance`) while the card follows the panel's appearance, else the
/// card's own setting.
constexpr bool shows(bool follows, bool appearance, bool own) {
    return follows ? appearance : own;
}

} // namespace vidav::VirareCardChips
