// The backdrop of the zidize miniatures: the desktop's picture read through the real gsettings over a keyfile
// store (its dark variant in dark mode), the settings' addresses that are not local files refused, FIFOs,
// folders, missing and oversized files passed over without blocking, real pictures decoded by Qt upright and
// at most 1600 pixels on their longer side, and the store's one walk for many backdrops and its retry after
// a walk that found nothing.
#include "Vidav/Qt/SettingsUI/NotchPreviewWallpaperStore.h"
#include "Vidav/SettingsUI/NotchPreviewWallpaperSource.h"

#include "QtPolling.h"
#include "TestSupport.h"
#include "ZovirOrez/Platform/ProcessRunner.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
namespace Source = NotchPreviewWallpaperSource;

/// A picture of `size` whose left half is red and right half blue.
QImage halves(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
    painter.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), Qt::blue);
    return image;
}

bool reddish(QRgb pixel) {
    return qRed(pixel) > 180 && qBlue(pixel) < 80;
}

bool bluish(QRgb pixel) {
    return qBlue(pixel) > 180 && qRed(pixel) < 80;
}

struct WallpaperTest : ::testing::Test {
    std::string make(const std::string& name, QSize size, const char* format = "PNG") {
        const fs::path path = folder.path() / name;
        EXPECT_TRUE(halves(size).save(QString::fromStdString(path.string()), format));
        return path.string();
    }
    std::string fifo() {
        const fs::path path = folder.path() / "pipe.png";
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path.string();
    }
    std::string oversized() {
        const fs::path path = folder.path() / "huge.png";
        std::ofstream(path) << "x";
        fs::resize_file(path, Source::maximumFileBytes + 1);
        return path.string();
    }

    testing::TemporaryDirectory folder{"vidav-wallpaper"};
};

TEST_F(WallpaperTest, SettingPathsAreLocalFilesOnly) {
    struct Case {
        const char* value;
        std::optional<std::string> path;
    };
    for (const Case& each :
         {Case{"'file:///usr/share/a.png'\n", "/usr/share/a.png"},
          Case{"file:///home/me/My%20Pictures/b%C3%A9.jpg", "/home/me/My Pictures/bé.jpg"},
          Case{"\"file://localhost/srv/c.png\"", "/srv/c.png"}, Case{"/home/me/d.png", "/home/me/d.png"},
          Case{"'https://example.com/e.png'", std::nullopt}, Case{"file://otherhost/e.png", std::nullopt},
          Case{"relative/f.png", std::nullopt}, Case{"file:///g%00.png", std::nullopt},
          Case{"file:///h%2", std::nullopt}, Case{"''", std::nullopt}, Case{"", std::nullopt}})
        EXPECT_EQ(Source::settingPath(each.value), each.path) << each.value;
}

TEST_F(WallpaperTest, FifosFoldersMissingAndOversizedFilesAreNotUsable) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(Source::usableFile(make("plain.png", {8, 8})));
    EXPECT_FALSE(Source::usableFile(fifo()));
    EXPECT_FALSE(Source::usableFile(folder.path().string()));
    EXPECT_FALSE(Source::usableFile(oversized()));
    EXPECT_FALSE(Source::usableFile((folder.path() / "missing.png").string()));
    const fs::path empty = folder.path() / "empty.png";
    std::ofstream(empty).flush();
    EXPECT_FALSE(Source::usableFile(empty.string()));
    if (::geteuid() != 0) {
        const std::string locked = make("locked.png", {8, 8});
        fs::permissions(locked, fs::perms::none);
        EXPECT_FALSE(Source::usableFile(locked));
    }
    // Nothing waited on the FIFO's writer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST_F(WallpaperTest, TheDesktopsPictureComesFromGsettingsFirstAndItsDarkVariantInDarkMode) {
    testing::ScopedVariable backend("GSETTINGS_BACKEND");
    testing::ScopedVariable config("XDG_CONFIG_HOME");
    const fs::path configFolder = folder.path() / "config";
    fs::create_directories(configFolder);
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::setenv("XDG_CONFIG_HOME", configFolder.c_str(), 1);
    const fs::path shipped = folder.path() / "shipped";
    fs::create_directories(shipped);
    const std::string light = make("light one.png", {8, 8});
    const std::string dark = make("dark.png", {8, 8});
    fs::copy_file(light, shipped / "b-shipped.jpg");
    fs::copy_file(light, shipped / "a-shipped.png");
    std::ofstream(shipped / "notes.txt") << "not a picture";

    const auto gsettings = [](std::vector<std::string> arguments) {
        const CapturedRun run =
            runCaptured({"/usr/bin/gsettings", std::move(arguments), environmentWith("", {})}, 10);
        ASSERT_EQ(run.status, 0) << run.standardError;
    };
    gsettings({"set", "org.gnome.desktop.background", "picture-uri", "file://" + fs::path(light).string()});
    gsettings({"set", "org.gnome.desktop.background", "picture-uri-dark", "file://" + dark});

    Source::Inputs inputs = Source::systemInputs();
    inputs.systemFolders = {shipped.string(), (folder.path() / "no-such-folder").string()};
    EXPECT_EQ(Source::candidates(inputs),
              (std::vector<std::string>{light, (shipped / "a-shipped.png").string(),
                                        (shipped / "b-shipped.jpg").string()}));

    gsettings({"set", "org.gnome.desktop.interface", "color-scheme", "prefer-dark"});
    EXPECT_EQ(Source::candidates(inputs).front(), dark);

    // A picture that is not a local file leaves only the shipped ones; a desktop command that is missing or
    // hangs counts as no picture.
    gsettings({"set", "org.gnome.desktop.background", "picture-uri-dark", "https://example.com/x.png"});
    EXPECT_EQ(Source::candidates(inputs).front(), (shipped / "a-shipped.png").string());
    inputs.run = [](const std::string&, const std::vector<std::string>&) { return std::nullopt; };
    EXPECT_EQ(Source::candidates(inputs).size(), 2u);
}

TEST_F(WallpaperTest, KdeAndXfceSettingsNameTheirPictures) {
    const fs::path configFolder = folder.path() / "config";
    fs::create_directories(configFolder);
    const std::string kde = make("kde.png", {8, 8});
    std::ofstream(configFolder / "plasma-org.kde.plasma.desktop-appletsrc")
        << "[Containments][1][Wallpaper][org.kde.image][General]\nImage=file://" << kde << "\n";
    Source::Inputs inputs;
    inputs.configFolder = configFolder.string();
    inputs.run = [](const std::string& program,
                    const std::vector<std::string>&) -> std::optional<std::string> {
        if (program == "xfconf-query")
            return "/backdrop/screen0/monitor0/workspace0/color-style  0\n"
                   "/backdrop/screen0/monitorVirtual1/workspace0/last-image  /usr/share/xfce.png\n";
        return std::nullopt;
    };
    EXPECT_EQ(Source::candidates(inputs), (std::vector<std::string>{"/usr/share/xfce.png", kde}));
}

TEST_F(WallpaperTest, DecodesUprightAndAtMostSixteenHundredPixels) {
    const QImage wide =
        NotchPreviewWallpaperStore::decodeBand(QString::fromStdString(make("wide.png", {3200, 1000})));
    EXPECT_EQ(wide.size(), QSize(1600, 500));
    const QImage tall =
        NotchPreviewWallpaperStore::decodeBand(QString::fromStdString(make("tall.png", {900, 2400})));
    EXPECT_EQ(tall.size(), QSize(600, 1600));
    const QImage small =
        NotchPreviewWallpaperStore::decodeBand(QString::fromStdString(make("small.png", {300, 200})));
    EXPECT_EQ(small.size(), QSize(300, 200));
    EXPECT_TRUE(NotchPreviewWallpaperStore::decodeBand(QString::fromStdString(oversized())).isNull());

    // A camera's picture taken turned: stored 200 × 100 with its left half red, tagged "rotate 90°
    // clockwise".
    const std::string turned = make("turned.jpg", {200, 100}, "JPG");
    const CapturedRun tag = runCaptured({"/usr/bin/exiftool",
                                         {"-n", "-Orientation=6", "-overwrite_original", turned},
                                         environmentWith("", {})},
                                        20);
    ASSERT_EQ(tag.status, 0) << tag.standardError << tag.startError;
    const QImage upright = NotchPreviewWallpaperStore::decodeBand(QString::fromStdString(turned));
    ASSERT_EQ(upright.size(), QSize(100, 200));
    EXPECT_TRUE(reddish(upright.pixel(50, 20)));
    EXPECT_TRUE(bluish(upright.pixel(50, 180)));
}

TEST_F(WallpaperTest, OneWalkServesEveryBackdropAndAnEmptyWalkIsTriedAgain) {
    std::vector<std::string> candidates{fifo(), folder.path().string(), oversized(),
                                        (folder.path() / "missing.png").string()};
    std::atomic<int> decodes = 0;
    std::atomic<int> walks = 0;
    NotchPreviewWallpaperStore store(
        NotchPreviewWallpaperStore::Sources{[&] {
                                                ++walks;
                                                return candidates;
                                            },
                                            [&](const QString& path) {
                                                ++decodes;
                                                return NotchPreviewWallpaperStore::decodeBand(path);
                                            }});
    int ended = 0;
    QObject::connect(&store, &NotchPreviewWallpaperStore::loadEnded, [&] { ++ended; });

    store.load();
    EXPECT_TRUE(store.loading());
    store.load();
    ASSERT_TRUE(testing::runEventsUntil([&] { return ended == 1; }, 10000));
    EXPECT_FALSE(store.hasPicture());
    EXPECT_FALSE(store.loading());
    EXPECT_EQ(walks, 1);
    EXPECT_EQ(decodes, 0);

    // The next appearance tries again, past a file that is no picture, to the first that decodes.
    const std::string broken = (folder.path() / "broken.png").string();
    std::ofstream(broken) << "not a picture at all";
    candidates.push_back(broken);
    candidates.push_back(make("good.png", {40, 20}));
    candidates.push_back(make("later.png", {40, 20}));
    store.load();
    store.load();
    ASSERT_TRUE(testing::runEventsUntil([&] { return ended == 2; }, 10000));
    EXPECT_TRUE(store.hasPicture());
    EXPECT_EQ(store.picture().size(), QSize(40, 20));
    EXPECT_EQ(walks, 2);
    EXPECT_EQ(decodes, 2);
    // Loaded is final.
    store.load();
    EXPECT_FALSE(store.loading());
    EXPECT_EQ(store.loadsStarted(), 2);
}

} // namespace
} // namespace vidav
