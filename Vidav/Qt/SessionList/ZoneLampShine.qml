// The light on a zone's lamp. A file of its own, loaded only on a scene graph with shaders: the effects module
// builds the gradient's shaders as it is made, which the software scene graph, where no shader draws, would
// pay for nothing, and the lamp is made with the list at start-up.
import QtQuick
import Qt5Compat.GraphicalEffects
import Vidav

RadialGradient {
    /// The capsule the light takes its shape from.
    property Item lamp: null
    source: lamp
    verticalOffset: -height * 0.1
    horizontalRadius: 9
    verticalRadius: 9
    gradient: Gradient {
        GradientStop { position: 0; color: VidavTheme.footLight }
        GradientStop { position: 1; color: VidavTheme.needsYou }
    }
}
