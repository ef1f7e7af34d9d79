#include "Vidav/Creatures/VodavArt.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace vidav::VodavArt {

namespace {

using Rows = std::array<std::string_view, 16>;

struct Grid {
    RodarScene scene;
    std::string_view key;
    Rows rows;
};

// clang-format off
constexpr std::array<Grid, 9> grids{{
    {RodarScene::sleep, "a", {"................", "................", "................", ".....11.........",
                              ".....18.........", ".....18.........", ".....18..1111...", "....1111118882..",
                              "....11111111.2..", "....13311332....", ".....111112.....", "...1117777112...",
                              "..111777777112..", "...222....222...", "................", "................"}},
    {RodarScene::atEase, "a", {"................", "................", ".....11.........", ".....18...11....",
                               ".....18..1811...", ".....18..81.8...", ".....111112.....", "....11111112....",
                               "....11311312....", "....11311312....", ".....111112.....", "...1117777112...",
                               "..111777777112..", "...222....222...", "................", "................"}},
    {RodarScene::work, "a", {"................", ".....11...11....", ".....18..181....", ".....18..81.....",
                             ".....18..81.....", ".....111112.....", "....11111112....", "....11311312....",
                             "....11311312....", ".....111112.....", "....11777712....", "...1122222212...",
                             ".....11..11.....", "6666666666666666", "6666666666666666", "6666666666666666"}},
    {RodarScene::work, "b", {"................", ".....11...11....", ".....18..181....", ".....18..81.....",
                             ".....18..81.....", ".....111112.....", "....11111112....", "....11311312....",
                             "....11311312....", ".....111112.....", "....11777712....", "...1111222212...",
                             ".........11.....", "6666666666666666", "6666666666666666", "6666666666666666"}},
    {RodarScene::work, "c", {"................", ".....11...11....", ".....18..181....", ".....18..81.....",
                             ".....18..81.....", ".....111112.....", "....11111112....", "....11311312....",
                             "....11311312....", ".....111112.....", "....11777712....", "...1122221112...",
                             ".....11.........", "6666666666666666", "6666666666666666", "6666666666666666"}},
    {RodarScene::work, "d", {"................", ".....11..11.....", ".....18..81.....", ".....18..81.....",
                             ".....18..81.....", ".....111112.....", "....11111112....", "....11311312....",
                             "....11311312....", ".....111112.....", "....11777712....", "...1122222212...",
                             ".....11..11.....", "6666666666666666", "6666666666666666", "6666666666666666"}},
    {RodarScene::alert, "a", {"................", "................", "................", "................",
                              "................", ".....11.11......", ".....18.81......", ".....18.81......",
                              "....1111112.....", "....1311132.....", "...113111312....", "...211777112....",
                              "...221777122....", "....222.222.....", "................", "................"}},
    {RodarScene::alert, "b", {".....11..11.....", ".....18..81.....", ".....18..81.....", ".....18..81.....",
                              ".....111112.....", "....11111112....", "....11311312....", "....11311312....",
                              ".....111112.....", ".....117712.....", ".....177772.....", "....11777712....",
                              "....11211212....", "....222..222....", "................", "................"}},
    {RodarScene::alert, "c", {".....11..11.....", ".....18..81.....", ".....18..81.....", ".....18..81.....",
                              ".....111112.....", "....11111112....", "....11311312....", "....11311312....",
                              "...1.111112.....", "...11117712.....", "....2177772.....", "....11777712....",
                              "....11111212....", "....222..222....", "................", "................"}},
}};
// clang-format on

std::optional<Tone> toneOf(char cell) {
    switch (cell) {
    case '1':
    case '3':
        return Tone::body;
    case '2':
        return Tone::shade;
    case '7':
        return Tone::patch;
    case '8':
        return Tone::detail;
    default:
        return std::nullopt;
    }
}

/// The 4-connected groups of eye cells, each as its bounding rectangle, sorted by x.
std::vector<CreatureRect> eyeRects(std::set<std::pair<std::int64_t, std::int64_t>> cells) {
    std::vector<CreatureRect> rects;
    while (!cells.empty()) {
        const auto seed = *cells.begin();
        cells.erase(cells.begin());
        std::vector<std::pair<std::int64_t, std::int64_t>> stack{seed};
        std::int64_t minRow = seed.first, maxRow = seed.first, minCol = seed.second, maxCol = seed.second;
        while (!stack.empty()) {
            const auto [r, c] = stack.back();
            stack.pop_back();
            for (const auto& next :
                 {std::pair{r + 1, c}, std::pair{r - 1, c}, std::pair{r, c + 1}, std::pair{r, c - 1}}) {
                if (cells.erase(next) == 0)
                    continue;
                stack.push_back(next);
                minRow = std::min(minRow, next.first);
                maxRow = std::max(maxRow, next.first);
                minCol = std::min(minCol, next.second);
                maxCol = std::max(maxCol, next.second);
            }
        }
        rects.push_back(
            {double(minCol), double(minRow), double(maxCol - minCol + 1), double(maxRow - minRow + 1)});
    }
    std::stable_sort(rects.begin(), rects.end(),
                     [](const CreatureRect& a, const CreatureRect& b) { return a.x < b.x; });
    return rects;
}

const std::map<std::pair<RodarScene, std::string>, Frame>& frames() {
    // Parsed once, read only afterwards; the one-time initialisation of a function-local static is safe
    // from any thread.
    static const auto table = [] {
        std::map<std::pair<RodarScene, std::string>, Frame> parsed;
        for (const Grid& each : grids)
            parsed.emplace(std::pair{each.scene, std::string(each.key)}, parse(each.rows));
        return parsed;
    }();
    return table;
}

} // namespace

Frame parse(std::span<const std::string_view> rows) {
    Frame frame;
    std::set<std::pair<std::int64_t, std::int64_t>> eyeCells;
    std::int64_t minRow = 0, maxRow = -1, minCol = 0, maxCol = -1;
    bool painted = false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto row = std::int64_t(r);
        std::optional<Run> open;
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const auto col = std::int64_t(c);
            const std::optional<Tone> tone = toneOf(rows[r][c]);
            if (!tone) {
                if (open)
                    frame.runs.push_back(*std::exchange(open, std::nullopt));
                continue;
            }
            if (open && open->tone == *tone && open->col + open->width == col) {
                ++open->width;
            } else {
                if (open)
                    frame.runs.push_back(*open);
                open = Run{row, col, 1, *tone};
            }
            if (rows[r][c] == '3')
                eyeCells.emplace(row, col);
            if (!painted) {
                minRow = maxRow = row;
                minCol = maxCol = col;
                painted = true;
            }
            minRow = std::min(minRow, row);
            maxRow = std::max(maxRow, row);
            minCol = std::min(minCol, col);
            maxCol = std::max(maxCol, col);
        }
        if (open)
            frame.runs.push_back(*open);
    }
    if (painted)
        frame.bounds = {double(minCol), double(minRow), double(maxCol - minCol + 1),
                        double(maxRow - minRow + 1)};
    frame.eyes = eyeRects(std::move(eyeCells));
    return frame;
}

std::span<const std::string_view> grid(RodarScene scene, std::string_view key) {
    for (const Grid& each : grids)
        if (each.scene == scene && each.key == key)
            return each.rows;
    return {};
}

const Frame& frame(RodarScene scene, std::string_view key) {
    static const Frame none;
    const auto& table = frames();
    if (const auto found = table.find({scene, std::string(key)}); found != table.end())
        return found->second;
    if (const auto found = table.find({scene, "a"}); found != table.end())
        return found->second;
    return none;
}

} // namespace vidav::VodavArt
