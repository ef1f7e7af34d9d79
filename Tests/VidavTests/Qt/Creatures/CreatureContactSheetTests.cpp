// Every built-in species in its three poses, painted by Qt cell by cell with the eyes filled in, into one
// contact sheet under the screenshots folder for people to look at; the test reads the picture back to see
// that each run and each eye landed where its species says.
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/Creatures/CreatureScenes.h"

#include "TestPaths.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vidav {
namespace {

constexpr int cell = 5;       // pixels per grid cell
constexpr int worldRows = 18; // world rows 0...17: art rows 0...14 land on 2...16, feet reach 17
constexpr int tileWidth = 16 * cell;
constexpr int tileHeight = worldRows * cell;
constexpr int tileGap = 4;
constexpr int speciesGap = 14;
constexpr int labelHeight = 16;
constexpr int rowHeight = labelHeight + tileHeight + 14;
constexpr int margin = 10;

QColor qColour(const CreatureRGB& rgb) {
    return QColor::fromRgbF(static_cast<float>(rgb.r), static_cast<float>(rgb.g), static_cast<float>(rgb.b));
}

struct Pose {
    const std::vector<CreatureRun>& runs;
    const CreatureFace& face;
};

std::vector<Pose> posesOf(const SpeciesRecord& record) {
    return {{record.idleArt, record.idleFace},
            {record.workingArt, record.workingFace},
            {record.waitingArt, record.waitingFace}};
}

/// The top-left pixel of a species' pose tile on the sheet.
QPoint tileOrigin(int collectionRow, int speciesIndex, int pose) {
    return {margin + speciesIndex * (3 * (tileWidth + tileGap) + speciesGap) + pose * (tileWidth + tileGap),
            margin + collectionRow * rowHeight + labelHeight};
}

/// The pixel in the middle of grid cell (column, art row) of a tile.
QPoint cellCentre(QPoint origin, double column, double artRow) {
    return origin + QPoint(static_cast<int>(column * cell + cell / 2),
                           static_cast<int>((artRow + 2) * cell + cell / 2));
}

void paintTile(QPainter& painter, QPoint origin, const SpeciesRecord& record, const Pose& pose) {
    painter.fillRect(QRect(origin, QSize(tileWidth, tileHeight)), QColor(0xF4, 0xF4, 0xF0));
    // The foot row: the creature's cells end on this line.
    painter.fillRect(QRect(origin.x(), origin.y() + static_cast<int>(record.footWorldY) * cell, tileWidth, 1),
                     QColor(0xC0, 0x40, 0x40));
    for (const CreatureRun& run : pose.runs)
        painter.fillRect(QRect(origin.x() + static_cast<int>(run.col) * cell,
                               origin.y() + static_cast<int>(run.row + 2) * cell,
                               static_cast<int>(run.width) * cell, cell),
                         qColour(CreatureScenes::toneColour(record.palette, run.tone)));
    for (const CreatureRect& eye : {pose.face.leftEye, pose.face.rightEye})
        painter.fillRect(QRectF(origin.x() + eye.x * cell, origin.y() + (eye.y + 2) * cell, eye.width * cell,
                                eye.height * cell),
                         qColour(record.palette.eye));
}

TEST(CreatureContactSheetTests, EverySpeciesStandsOnItsFootRowWithItsEyesInPlace) {
    std::vector<const CreatureCollection*> collections;
    for (const CreatureCollection& collection : CreatureCast::builtInCollections())
        if (!collection.species.empty())
            collections.push_back(&collection);
    ASSERT_EQ(collections.size(), 5u);

    const int width = 2 * margin + 5 * (3 * (tileWidth + tileGap) + speciesGap);
    const int height = 2 * margin + static_cast<int>(collections.size()) * rowHeight;
    QImage sheet(width, height, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    {
        QPainter painter(&sheet);
        QFont font = painter.font();
        font.setPixelSize(11);
        painter.setFont(font);
        for (int row = 0; row < static_cast<int>(collections.size()); ++row) {
            const auto& species = collections[static_cast<std::size_t>(row)]->species;
            for (int k = 0; k < static_cast<int>(species.size()); ++k) {
                const SpeciesRecord& record = species[static_cast<std::size_t>(k)];
                const QPoint first = tileOrigin(row, k, 0);
                painter.setPen(Qt::black);
                painter.drawText(QPoint(first.x(), first.y() - 4),
                                 QString::fromStdString(collections[static_cast<std::size_t>(row)]->name +
                                                        " · " + record.name));
                const auto poses = posesOf(record);
                for (int pose = 0; pose < 3; ++pose)
                    paintTile(painter, tileOrigin(row, k, pose), record,
                              poses[static_cast<std::size_t>(pose)]);
            }
        }
    }
    std::filesystem::create_directories(testing::paths::screenshots);
    const std::string path = std::string(testing::paths::screenshots) + "/species-contact-sheet.png";
    ASSERT_TRUE(sheet.save(QString::fromStdString(path)));

    // Read back what was written: every run's first cell in its tone, every eye cell in the eye colour.
    const QImage written(QString::fromStdString(path));
    ASSERT_EQ(written.size(), sheet.size());
    for (int row = 0; row < static_cast<int>(collections.size()); ++row) {
        const auto& species = collections[static_cast<std::size_t>(row)]->species;
        for (int k = 0; k < static_cast<int>(species.size()); ++k) {
            const SpeciesRecord& record = species[static_cast<std::size_t>(k)];
            const auto poses = posesOf(record);
            for (int pose = 0; pose < 3; ++pose) {
                const QPoint origin = tileOrigin(row, k, pose);
                const Pose& p = poses[static_cast<std::size_t>(pose)];
                for (const CreatureRun& run : p.runs)
                    EXPECT_EQ(written.pixel(cellCentre(origin, static_cast<double>(run.col),
                                                       static_cast<double>(run.row))),
                              qColour(CreatureScenes::toneColour(record.palette, run.tone)).rgb())
                        << record.id << " pose " << pose << " run at " << run.col << "," << run.row;
                for (const CreatureRect& eye : {p.face.leftEye, p.face.rightEye})
                    EXPECT_EQ(written.pixel(cellCentre(origin, eye.x, eye.y)),
                              qColour(record.palette.eye).rgb())
                        << record.id << " pose " << pose;
            }
        }
    }
}

} // namespace
} // namespace vidav
