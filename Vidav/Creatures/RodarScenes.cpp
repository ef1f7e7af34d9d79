#include "Vidav/Creatures/RodarScenes.h"

#include "Vidav/Creatures/CreatureScenes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vidav::RodarScenes {
namespace {

constexpr CreatureRGB rodarLetterWhite{1, 1, 1};

/// The pose's placement of a rectangle of frame cells, in grid cells.
CreatureRect placed(const RodarGrid& grid, const VodavPoseState& pose, double x, double y, double w,
                    double h) {
    return {7.5 + pose.sx * (x - 7.5), grid.base + pose.sy * (y + 2 - grid.base), pose.sx * w, pose.sy * h};
}

/// A rectangle of grid cells in points, `dy` rows further down.
CreatureRect inPoints(const RodarGrid& grid, const CreatureRect& cells, double dy) {
    return {grid.originX + grid.cell * cells.x, grid.originY + grid.cell * (dy + cells.y - grid.lift),
            grid.cell * cells.width, grid.cell * cells.height};
}

CreaturePoint pointInPoints(const RodarGrid& grid, double x, double y) {
    return {grid.originX + grid.cell * x, grid.originY + grid.cell * (y - grid.lift)};
}

const CreatureRGB& inkColour(const RodarSkin& skin, RodarInk ink) {
    switch (ink) {
    case RodarInk::body:
        return skin.body;
    case RodarInk::shade:
        return skin.shade;
    case RodarInk::patch:
        return skin.patch;
    case RodarInk::detail:
        return skin.detail;
    case RodarInk::band:
        return skin.band ? *skin.band : skin.body;
    }
    return skin.body;
}

/// Where t falls in a cycle of `cycle` seconds shifted by `offset`, from 0 up; 0 for a cycle of no length.
double cycleLocal(double t, double offset, double cycle) {
    if (!(cycle > 0))
        return 0;
    const double local = std::fmod(t + offset, cycle);
    return local < 0 ? local + cycle : local;
}

void paintDesk(MascotDisplayList& list, const RodarSkin& skin, const RodarGrid& grid, double t) {
    const auto desk = [&](double x, double y, double w, double h) {
        return CreatureRect{grid.originX + grid.cell * x, grid.originY + grid.cell * y, grid.cell * w,
                            grid.cell * h};
    };
    list.rect(desk(0, 13 - grid.lift, 16, 5), skin.kbBase);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 6; ++column)
            list.rect(desk(0.85 + 2.5 * column, 13.55 + 1.2 * row - grid.lift, 1.8, 0.7), skin.kbKey);
    const int key = CreatureScenes::litKey(t);
    list.rect(desk(0.85 + 2.5 * (key % 6), 13.55 + 1.2 * (key / 6) - grid.lift, 1.8, 0.7), skin.kbHi,
              skin.keyFlashAlpha);
}

/// The frame's cells, each grown by 0.01 cells so that neighbours overlap and no seam shows, one ink after
/// the other in the order the inks first occur.
void paintFigure(MascotDisplayList& list, const RodarSkin& skin, const RodarGrid& grid,
                 const VodavPoseState& pose, const VodavArt::Frame& frame, const RodarSceneMarks* marks) {
    static const std::set<int> noBands;
    const std::set<int>& bandRows = marks ? marks->bandRows : noBands;
    std::vector<std::pair<RodarInk, std::vector<CreatureRect>>> byInk;
    for (const VodavArt::Run& run : frame.runs) {
        CreatureRect cells = placed(grid, pose, static_cast<double>(run.col), static_cast<double>(run.row),
                                    static_cast<double>(run.width), 1);
        cells = {cells.x - 0.01, cells.y - 0.01, cells.width + 0.02, cells.height + 0.02};
        const RodarInk slot = ink(run.tone, static_cast<int>(run.row), skin, bandRows);
        auto found = std::find_if(byInk.begin(), byInk.end(),
                                  [slot](const auto& entry) { return entry.first == slot; });
        if (found == byInk.end())
            found = byInk.insert(byInk.end(), {slot, {}});
        found->second.push_back(inPoints(grid, cells, pose.dy));
    }
    for (const auto& [slot, rects] : byInk)
        for (const CreatureRect& rect : rects)
            list.rect(rect, inkColour(skin, slot), 1, MascotShapeLayer::figure);
}

void paintMarks(MascotDisplayList& list, const RodarSkin& skin, const RodarGrid& grid,
                const VodavPoseState& pose, const VodavArt::Frame& frame, const RodarSceneMarks& marks,
                double t) {
    const auto markRect = [&](const RodarMark& mark) {
        return inPoints(grid, placed(grid, pose, mark.x, mark.y, mark.w, mark.h), pose.dy);
    };
    if (marks.shine)
        list.rect(markRect(*marks.shine), marks.shine->color, 1, MascotShapeLayer::mark);
    if (const auto& gleam = skin.gleam; gleam && gleam->duration > 0) {
        const double local = cycleLocal(t, gleam->restProgress * gleam->duration, gleam->cycle);
        if (local < gleam->duration) {
            const double q = local / gleam->duration;
            const CreatureRect box =
                placed(grid, pose, frame.bounds.x, frame.bounds.y, frame.bounds.width, frame.bounds.height);
            const double top = box.y + pose.dy;
            const double slant = gleam->slope * box.height;
            const double x0 = box.x - gleam->width - slant + q * (slant + gleam->width + box.width);
            list.quad({pointInPoints(grid, x0, top), pointInPoints(grid, x0 + gleam->width, top),
                       pointInPoints(grid, x0 + gleam->width + slant, top + box.height),
                       pointInPoints(grid, x0 + slant, top + box.height)},
                      gleam->color, gleam->alpha, MascotShapeLayer::mark);
        }
    }
    const auto& twinkle = skin.twinkle;
    for (const RodarMark& speck : marks.specks) {
        double opacity = 1;
        if (twinkle && twinkle->window > 0) {
            const double local = cycleLocal(t, -speck.phase * twinkle->cycle, twinkle->cycle);
            if (local < twinkle->window)
                opacity = 1 - (1 - twinkle->floor) * std::sin(std::numbers::pi * local / twinkle->window);
        }
        list.rect(markRect(speck), speck.color, std::min(opacity, 1.0), MascotShapeLayer::mark);
    }
    if (!twinkle || !skin.flare || !(skin.flare->window > 0))
        return;
    const RodarFlare& flare = *skin.flare;
    for (const RodarMark& speck : marks.specks) {
        const double local = cycleLocal(t, -speck.phase * twinkle->cycle, twinkle->cycle);
        const double start = twinkle->cycle - flare.window;
        if (local < start)
            continue;
        const double strength = std::sin(std::numbers::pi * (local - start) / flare.window);
        if (!(strength > 0.01))
            continue;
        const CreatureRect r = markRect(speck);
        const double arm = grid.cell * flare.armLength;
        const double thick = grid.cell * flare.armWidth;
        const double midX = r.x + r.width / 2;
        const double midY = r.y + r.height / 2;
        for (const CreatureRect& piece : {CreatureRect{midX - thick / 2, r.y - arm, thick, arm},
                                          CreatureRect{midX - thick / 2, r.y + r.height, thick, arm},
                                          CreatureRect{r.x - arm, midY - thick / 2, arm, thick},
                                          CreatureRect{r.x + r.width, midY - thick / 2, arm, thick}})
            list.rect(piece, speck.color, strength, MascotShapeLayer::mark);
    }
}

void paintEyes(MascotDisplayList& list, const RodarSkin& skin, const RodarGrid& grid,
               const VodavPoseState& pose, const VodavArt::Frame& frame) {
    const CreatureRGB& colour = pose.faceAlert ? skin.alert : skin.eye;
    for (const CreatureRect& eye : frame.eyes) {
        const CreatureRect cells = placed(grid, pose, eye.x, eye.y, eye.width, eye.height);
        const double drawn = pose.eyeScale * pose.blink * cells.height;
        list.rect(inPoints(grid,
                           {cells.x + pose.faceDX, cells.y + (cells.height - drawn) / 2, cells.width,
                            std::max(drawn, 0.3)},
                           pose.dy),
                  colour);
    }
}

void paintBang(MascotDisplayList& list, const RodarSkin& skin, const RodarGrid& grid,
               const VodavPoseState& pose) {
    if (!(pose.bangOpacity > 0.01))
        return;
    const double s = pose.bangScale;
    const CreaturePoint stem = pointInPoints(grid, pose.bangOrigin.x, pose.bangOrigin.y);
    const CreaturePoint dot = pointInPoints(grid, pose.bangOrigin.x, pose.bangOrigin.y + 4 * s);
    list.rect({stem.x, stem.y, grid.cell * 2 * s, grid.cell * 3.5 * s}, skin.alert, pose.bangOpacity);
    list.rect({dot.x, dot.y, grid.cell * 2 * s, grid.cell * 1.5 * s}, skin.alert, pose.bangOpacity);
}

} // namespace

RodarScene scene(MascotAgentStatus status, bool atEase) {
    switch (status) {
    case MascotAgentStatus::working:
    case MascotAgentStatus::busy:
        return RodarScene::work;
    case MascotAgentStatus::waiting:
    case MascotAgentStatus::asking:
        return RodarScene::alert;
    case MascotAgentStatus::idle:
        break;
    }
    return atEase ? RodarScene::atEase : RodarScene::sleep;
}

double interval(RodarScene scene) {
    return scene == RodarScene::work || scene == RodarScene::alert ? 0.03 : 0.12;
}

RodarGrid grid(RodarScene scene, double width, double height) {
    const bool rest = scene == RodarScene::sleep || scene == RodarScene::atEase;
    const double columns = rest ? 15 : 16;
    const double rows = rest ? 12 : 14;
    const double cell = std::min(width / columns, height / rows);
    const CreatureRect& bounds = VodavArt::frame(scene, "a").bounds;
    return {cell, (width - columns * cell) / 2, (height - rows * cell) / 2, rest ? 4.0 : 3.0,
            bounds.y + bounds.height + 2};
}

RodarInk ink(VodavArt::Tone tone, int row, const RodarSkin& skin, const std::set<int>& bandRows) {
    if (tone == VodavArt::Tone::detail)
        return RodarInk::detail;
    if (skin.band && bandRows.contains(row))
        return RodarInk::band;
    switch (tone) {
    case VodavArt::Tone::shade:
        return RodarInk::shade;
    case VodavArt::Tone::patch:
        return RodarInk::patch;
    default:
        return RodarInk::body;
    }
}

MascotDisplayList paint(const RodarSkin& skin, RodarScene scene, double t, const MascotSceneInputs& inputs) {
    t = finiteSceneTime(t);
    MascotDisplayList list;
    const std::uint64_t seed = scene == RodarScene::atEase ? inputs.atEaseSeed : 0;
    const VodavPoseState pose = VodavMotion::state(scene, t, seed);
    const RodarGrid placedGrid = grid(scene, inputs.size, inputs.size);
    const VodavArt::Frame& frame = VodavArt::frame(scene, pose.frame);
    const auto marks = skin.marks.find(scene);
    const RodarSceneMarks* sceneMarks = marks == skin.marks.end() ? nullptr : &marks->second;
    if (scene == RodarScene::alert)
        MascotHalo::add(list, inputs.size, skin.alert, MascotHalo::opacity(t, inputs.speed, inputs.askStart));
    if (scene == RodarScene::work)
        paintDesk(list, skin, placedGrid, t);
    paintFigure(list, skin, placedGrid, pose, frame, sceneMarks);
    if (sceneMarks)
        paintMarks(list, skin, placedGrid, pose, frame, *sceneMarks, t);
    paintEyes(list, skin, placedGrid, pose, frame);
    paintBang(list, skin, placedGrid, pose);
    if (scene == RodarScene::sleep)
        for (int index = 0; index < 3; ++index) {
            const VodavZ letter = VodavMotion::z(index, t, inputs.size);
            list.letter({inputs.size / 2 + letter.offsetX, inputs.size / 2 + letter.offsetY}, letter.fontSize,
                        rodarLetterWhite, letter.opacity, inputs.sleepLetter);
        }
    return list;
}

} // namespace vidav::RodarScenes
