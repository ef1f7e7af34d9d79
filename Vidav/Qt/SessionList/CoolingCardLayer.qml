// A just-answered zone card's draining colour, drawn over the card's layer. A file of its own, made only once
// the card cools on a scene graph with shaders: the effects module, its plugin and the shader compiler it
// brings load with the first file that imports it, and the list is made as the panel starts.
import QtQuick
import Qt5Compat.GraphicalEffects

Desaturate {
    // The layered card carries its saturation, eased there; the effect only reads it.
    desaturation: source && source.sourceItem ? 1 - source.sourceItem.saturation : 0
}
