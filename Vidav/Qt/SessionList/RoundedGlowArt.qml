// A rounded glow's effect. A file of its own so that only RoundedGlow, once it shows on a scene graph with
// shaders, brings in the effects module.
import QtQuick
import Qt5Compat.GraphicalEffects

RectangularGlow {}
