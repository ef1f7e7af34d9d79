#include "Vidav/Creatures/CreatureArt.h"

#include <algorithm>
#include <utility>

namespace vidav::CreatureArt {

std::optional<CreatureTone> toneOf(char cell) {
    switch (cell) {
    case 'B':
        return CreatureTone::body;
    case 's':
    case 'S':
        return CreatureTone::shade;
    case 'a':
    case 'A':
        return CreatureTone::accent;
    case '!':
    case 'X':
        return CreatureTone::alertInk;
    default:
        return std::nullopt;
    }
}

std::vector<CreatureRun> runsOfRows(std::int64_t firstRow, std::span<const std::string_view> rows) {
    std::vector<CreatureRun> out;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const std::string_view row = rows[index];
        const std::int64_t artRow = firstRow + static_cast<std::int64_t>(index);
        std::size_t col = 0;
        while (col < row.size()) {
            const auto tone = toneOf(row[col]);
            std::size_t end = col + 1;
            if (!tone) {
                col = end;
                continue;
            }
            while (end < row.size() && toneOf(row[end]) == tone)
                ++end;
            out.push_back(
                {artRow, static_cast<std::int64_t>(col), static_cast<std::int64_t>(end - col), *tone});
            col = end;
        }
    }
    return out;
}

std::vector<CreatureRun> runs(const Picture& picture, Pose pose) {
    std::vector<std::string_view> rows;
    rows.reserve(picture.rows.size());
    for (const auto& row : picture.rows)
        rows.push_back(row[static_cast<std::size_t>(pose)]);
    return runsOfRows(picture.firstRow, rows);
}

CreatureRGB hex(std::uint32_t rgb) {
    return {static_cast<double>((rgb >> 16) & 0xFF) / 255.0, static_cast<double>((rgb >> 8) & 0xFF) / 255.0,
            static_cast<double>(rgb & 0xFF) / 255.0};
}

CreatureRGB lightened(CreatureRGB colour, double amount) {
    return {std::min(colour.r + amount, 1.0), std::min(colour.g + amount, 1.0),
            std::min(colour.b + amount, 1.0)};
}

CreatureRGB withHue(CreatureRGB colour, double saturation, double value) {
    const double low = std::min({colour.r, colour.g, colour.b});
    const double high = std::max({colour.r, colour.g, colour.b});
    if (high <= low)
        return {value, value, value};
    const double floor = value * (1.0 - saturation);
    const auto scale = [&](double c) { return floor + (value - floor) * (c - low) / (high - low); };
    return {scale(colour.r), scale(colour.g), scale(colour.b)};
}

CreatureRhythm rhythmPreset(int position) {
    struct Periods {
        double idle1, idle2, workPause;
    };
    static constexpr std::array<Periods, 5> presets{
        {{3.83, 6.11, 10.3}, {4.07, 6.53, 11.2}, {4.29, 6.97, 12.1}, {4.51, 7.33, 13.0}, {4.73, 5.89, 13.9}}};
    const int k = std::clamp(position, 1, 5);
    const Periods& periods = presets[static_cast<std::size_t>(k - 1)];
    const auto seedBase = static_cast<std::uint64_t>(k) * 256;
    return {periods.idle1, periods.idle2, periods.workPause, seedBase + 1, seedBase + 2};
}

SpeciesRecord species(Sketch sketch, const Picture& picture) {
    const CreatureRGB body = hex(sketch.body);
    return SpeciesRecord{
        std::move(sketch.id),
        std::move(sketch.name),
        std::move(sketch.collectionID),
        runs(picture, Pose::idle),
        runs(picture, Pose::working),
        runs(picture, Pose::waiting),
        sketch.idleFace,
        sketch.workingFace,
        sketch.waitingFace,
        CreaturePalette{body, hex(sketch.shade), lightened(body, sketch.accentLift),
                        sketch.eye.value_or(CreatureRGB{}), hex(sketch.alert), withHue(body, 0.35, 0.18),
                        withHue(body, 0.30, 0.42)},
        rhythmPreset(sketch.position),
        sketch.footWorldY,
        sketch.bangAnchor,
        std::move(sketch.alertHueExemption),
        std::move(sketch.deviations),
    };
}

} // namespace vidav::CreatureArt
