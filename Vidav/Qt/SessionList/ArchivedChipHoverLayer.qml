// The archived button's brightening under the pointer, drawn over the button's layer. A file of its own, made
// only once the layer is on (on a scene graph with shaders): the effects module, its plugin and the shader
// compiler it brings load with the first file that imports it, and the chip row is made as the panel starts.
import QtQuick
import Qt5Compat.GraphicalEffects

BrightnessContrast {
    // The layered row carries the amount, eased there; the effect only reads it.
    brightness: source && source.sourceItem ? source.sourceItem.hoverBrightness : 0
}
