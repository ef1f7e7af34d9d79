// Every built-in agent's tile side by side on card faces, as the cards and the plates show them, drawn by the
// application's own image provider in a real window.
#include "ViewTestHost.h"

#include "Vidav/Qt/Panel/CliIcons.h"
#include "ZovirOrez/Agents/AgentSources.h"

#include <QQuickItem>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav::testing {
namespace {

TEST(AgentTilesView, EveryBuiltInAgentShowsATileOfItsOwn) {
    ViewTestHost host;
    host.engine.addImageProvider("cli-icon", new CliIconProvider);
    QStringList sources;
    for (const std::string_view source : AgentSources::supportedSources)
        sources.append(QString::fromUtf8(source.data(), static_cast<qsizetype>(source.size())));
    ASSERT_NE(host.show(R"(
import QtQuick
import Vidav
Rectangle {
    required property var sources
    color: VidavTheme.panelTop
    Grid {
        x: 10; y: 10; columns: 6; spacing: 8
        Repeater {
            model: sources
            Rectangle {
                width: 112; height: 78; radius: 10; color: VidavTheme.cardFace
                border.color: VidavTheme.cardEdge
                Image {
                    objectName: "tile_" + modelData
                    width: 38; height: 38; sourceSize: Qt.size(76, 76)
                    source: "image://cli-icon/" + modelData + "/76"
                    fillMode: Image.PreserveAspectFit; smooth: true; cache: false
                    anchors.horizontalCenter: parent.horizontalCenter; y: 8
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter; y: 54
                    text: modelData; color: VidavTheme.textSecondary; font.pixelSize: 10
                }
            }
        }
    }
}
)",
                        {{"sources", sources}}, {740, 460}),
              nullptr);
    ASSERT_TRUE(host.waitFor([&] {
        for (const QString& source : sources) {
            const QQuickItem* tile = host.drawnItem("tile_" + source);
            if (tile == nullptr || tile->property("status").toInt() != 1)
                return false;
        }
        return true;
    }));
    const QImage shot = host.grab("AgentTiles-every-built-in-agent");
    ASSERT_FALSE(shot.isNull());
    const qreal scale = shot.devicePixelRatio();
    // What each tile put on the screen; no two agents look alike, and none is the card's bare face.
    std::vector<QImage> drawn;
    for (const QString& source : sources) {
        const QQuickItem* tile = host.drawnItem("tile_" + source);
        const QRectF frame = tile->mapRectToScene(tile->boundingRect());
        drawn.push_back(shot.copy(QRectF(frame.topLeft() * scale, frame.size() * scale).toAlignedRect()));
    }
    const QRgb face = drawn.front().pixel(0, 0);
    for (std::size_t first = 0; first < drawn.size(); ++first) {
        const QImage& tile = drawn[first];
        EXPECT_NE(tile.pixel(tile.width() / 8, tile.height() / 2), face)
            << sources[int(first)].toStdString() << " drew no tile";
        for (std::size_t second = first + 1; second < drawn.size(); ++second)
            EXPECT_NE(tile, drawn[second])
                << sources[int(first)].toStdString() << " looks like " << sources[int(second)].toStdString();
    }
}

} // namespace
} // namespace vidav::testing
