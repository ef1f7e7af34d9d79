#include "Vidav/Creatures/RodarSkin.h"

#include "Vidav/Creatures/CreatureArt.h"

#include <array>
#include <utility>

namespace vidav {
namespace {

constexpr CreatureRGB rodarWhite{1, 1, 1};

RodarSkin makeClassic() {
    RodarSkin skin;
    skin.id = "classic";
    skin.body = CreatureArt::hex(0x5BE637);
    skin.shade = CreatureArt::hex(0x44AC29);
    skin.patch = CreatureArt::hex(0xFFF3D1);
    skin.detail = CreatureArt::hex(0xFF9EC2);
    skin.eye = {0, 0, 0};
    skin.alert = {1.0, 0.24, 0.0};
    skin.kbBase = CreatureArt::hex(0x212E1E);
    skin.kbKey = CreatureArt::hex(0x526B4B);
    skin.kbHi = rodarWhite;
    skin.keyFlashAlpha = 0.9;
    return skin;
}

/// Three specks on the row `row` at the columns given, the middle one in the detail colour, and the shine.
RodarSceneMarks starlightMarks(std::set<int> bandRows, double row, std::array<double, 3> columns,
                               CreatureRGB detail, CreaturePoint shine) {
    RodarSceneMarks marks;
    marks.bandRows = std::move(bandRows);
    marks.specks = {{columns[0], row, 1, 1, rodarWhite, 0.15},
                    {columns[1], row, 1, 1, detail, 0.5},
                    {columns[2], row, 1, 1, rodarWhite, 0.8}};
    marks.shine = RodarMark{shine.x, shine.y, 0.5, 2, rodarWhite, 0};
    return marks;
}

RodarSkin makeStarlight() {
    RodarSkin skin;
    skin.id = "starlight";
    skin.body = CreatureArt::hex(0x6B70FF);
    skin.shade = CreatureArt::hex(0x5054BF);
    skin.patch = CreatureArt::hex(0x9DA1FF);
    skin.detail = CreatureArt::hex(0xB8F3FF);
    skin.eye = {0, 0, 0};
    skin.alert = RodarSkin::classic().alert;
    skin.kbBase = CreatureArt::hex(0x32334C);
    skin.kbKey = CreatureArt::hex(0x656685);
    skin.kbHi = rodarWhite;
    skin.keyFlashAlpha = 0.9;
    skin.band = CreatureArt::hex(0x3F42A6);
    skin.marks = {
        {RodarScene::sleep, starlightMarks({12, 13}, 12, {4, 7, 10}, skin.detail, {5, 3})},
        {RodarScene::atEase, starlightMarks({12}, 12, {3, 7, 12}, skin.detail, {5, 2.2})},
        {RodarScene::work, starlightMarks({11}, 11, {3, 7, 11}, skin.detail, {5, 1.2})},
        {RodarScene::alert, starlightMarks({12}, 12, {4, 7, 10}, skin.detail, {5, 5.2})},
    };
    skin.twinkle = RodarTwinkle{2.5, 0.5, 0.35};
    skin.gleam = RodarGleam{6.5, 0.8, 1.6, 0.6, rodarWhite, 0.35, 0.42};
    skin.flare = RodarFlare{0.36, 0.6, 0.5};
    return skin;
}

} // namespace

const RodarSkin& RodarSkin::classic() {
    static const RodarSkin skin = makeClassic();
    return skin;
}

const RodarSkin& RodarSkin::starlight() {
    static const RodarSkin skin = makeStarlight();
    return skin;
}

const RodarSkin* RodarSkin::named(std::string_view id) {
    if (id == "classic")
        return &classic();
    if (id == "starlight")
        return &starlight();
    return nullptr;
}

} // namespace vidav
