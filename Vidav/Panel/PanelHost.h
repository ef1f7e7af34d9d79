// What the panel's views ask of the window that hosts them.
#pragma once

namespace vidav {

class PanelHost {
public:
    virtual ~PanelHost() = default;
    /// The panel exists and is visible, and the topmost window under the pointer is the panel.
    virtual bool pointerIsOverZidize() const = 0;
};

} // namespace vidav
