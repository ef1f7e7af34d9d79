// The application's own discovery setup finding the Virare machine as its probe reads one: a machine bundle
// planted in the chat app's folder and a process posing as the virtualization framework's machine host that
// holds the bundle's image open. The card comes and goes with that process, on a real AppState and in the
// running application, whose sessions file then holds it.
#include "Tests/VidavTests/AppState/AppStateTestSupport.h"
#include "Tests/VidavTests/Shell/AppProcess.h"

#include "AgentStandIn.h"
#include "TestPaths.h"
#include "Vidav/Claudechat/ClaudechatFolders.h"
#include "Vidav/Claudechat/VirareVMProbe.h"
#include "Vidav/Discovery/SessionDiscovery.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;

struct PlantedMachine {
    fs::path image;
    /// Where the other desktop keeps the machine host, below a folder of the home.
    fs::path host;
    TimePoint imageDate = TimePoint(std::chrono::seconds(1'800'000'000));

    /// In the chat app's folder below `configHome`, the host below `home`.
    explicit PlantedMachine(const fs::path& configHome = ClaudechatFolders::supportFolder(),
                            const fs::path& home = std::getenv("HOME"))
        : image(configHome / std::string(VirareVMPaths::rootfsSuffix)),
          host(home / "System/Library/Frameworks/Virtualization.framework/Versions/A/XPCServices" /
               "com.apple.Virtualization.VirtualMachine.xpc/Contents/MacOS" /
               "com.apple.Virtualization.VirtualMachine") {
        fs::create_directories(image.parent_path());
        writeFile(image, "image");
        const timespec times[2] = {{1'800'000'000, 0}, {1'800'000'000, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, image.c_str(), times, 0), 0);
    }
};

struct ApplicationScan {
    std::shared_ptr<SessionDiscovery> discovery =
        std::make_shared<SessionDiscovery>(DiscoveryScanSetup::application(nullptr, nullptr, {}));
    std::unique_ptr<AppStateFixture> app = std::make_unique<AppStateFixture>(
        [this](AppStateServices& services) { services.discovery = discovery; });

    ApplicationScan() { app->settings.setValue("cli_enabled_virare", true); }
    ~ApplicationScan() { app.reset(); }

    /// One sweep's presence walk, landed on the main thread.
    void sweep() {
        discovery->cleanupSweep();
        discovery->waitForVirareQueue();
        app->queue.runPending();
    }
    bool showsMachine() const { return app->state->cards().contains("virare:vm"); }
};

TEST(VirareMachineScan, AHostHoldingThePlantedImageIsACardThatGoesWithTheHost) {
    PlantedMachine machine;
    ApplicationScan scan;
    scan.sweep();
    EXPECT_FALSE(scan.showsMachine()) << "an image alone is no running machine";

    {
        AgentStandIn host(paths::agentStandIn, {"--", "files", machine.image.string()},
                          machine.host.string());
        scan.sweep();
        ASSERT_TRUE(scan.showsMachine());
        const SessionSnapshot& card = scan.app->state->cards().at("virare:vm");
        EXPECT_EQ(card.source, "virare");
        EXPECT_EQ(card.lastActivity, machine.imageDate) << "dated by the machine's image";

        // A discovery scan asks the same probe.
        scan.app->settings.setValue("cli_enabled_virare", false);
        scan.sweep();
        EXPECT_FALSE(scan.showsMachine()) << "switched off, the machine is not looked for";
        scan.app->settings.setValue("cli_enabled_virare", true);
        scan.discovery->requestDiscoveryScan();
        scan.discovery->waitForScanQueue();
        scan.app->queue.runPending();
        EXPECT_TRUE(scan.showsMachine());
    }
    scan.sweep();
    EXPECT_FALSE(scan.showsMachine()) << "the host ended: the machine stopped";
}

TEST(VirareMachineScan, AHostOfTheMachinesNameHoldingAnotherImageIsNoMachine) {
    PlantedMachine machine;
    const fs::path otherImage = machine.image.parent_path() / "rootfs.img.bak";
    writeFile(otherImage, "copy");
    ApplicationScan scan;
    AgentStandIn host(paths::agentStandIn, {"--", "files", otherImage.string()}, machine.host.string());
    scan.sweep();
    EXPECT_FALSE(scan.showsMachine());
}

// In the same suite as the tests above, so that they run one after another: the probe counts any process of
// the host's name holding a file of the image's name, and a host planted beside a running test is its machine
// too.
TEST(VirareMachineScan, TheRunningApplicationKeepsTheMachinesCardWhileItsHostRuns) {
    TemporaryDirectory home{"vidav-app"};
    ::unlink(SocketPath::path().c_str());
    const PlantedMachine machine(home.path() / ".config/Claude", home.path());
    const fs::path sessions = home.path() / ".vidav" / SessionPersistence::fileName;
    const auto savedMachine = [&] {
        std::error_code error;
        if (!fs::exists(sessions, error))
            return std::optional<bool>();
        return std::optional<bool>(readFile(sessions).find("\"virare:vm\"") != std::string::npos);
    };
    auto host = std::make_unique<AgentStandIn>(
        paths::agentStandIn, std::vector<std::string>{"--", "files", machine.image.string()},
        machine.host.string());
    AppProcess app(home.path());
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(waitFor([&] { return savedMachine() == true; })) << app.report();

    host.reset();
    ASSERT_TRUE(waitFor([&] { return savedMachine() == false; })) << "the card outlived its machine\n"
                                                                  << app.report();
    app.signal(SIGTERM);
    EXPECT_EQ(app.waitForExit(), 0) << app.output();
    ::unlink(SocketPath::path().c_str());
}

} // namespace
} // namespace vidav::testing
