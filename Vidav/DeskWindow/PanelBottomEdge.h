// Where the always-on-top panel's window ends below: the windows the application opens start beneath it,
// since the panel stays above them all and, expanded, would cover their title bars.
#pragma once

#include <optional>

namespace vidav {

class PanelBottomEdge {
public:
    virtual ~PanelBottomEdge() = default;
    /// Where the panel's window ends below while it shows; none while it does not.
    virtual std::optional<double> bottom() const = 0;
};

} // namespace vidav
