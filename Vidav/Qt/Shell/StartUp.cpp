#include "Vidav/Qt/Shell/StartUp.h"

#include "Vidav/Platform/SessionBusAutolaunch.h"
#include "Vidav/Platform/SoftwareRasterizer.h"
#include "Vidav/Qt/Support/SoftwareSceneGraph.h"
#include "Vidav/Qt/Visibility/QtSoundOutput.h"
#include "Vidav/Settings/SettingsManager.h"
#include "Vidav/Shell/AppHostInputs.h"
#include "Vidav/Shell/AppVersion.h"
#include "Vidav/Shell/CodexAppSectionMigration.h"
#include "Vidav/Shell/CommandLine.h"
#include "Vidav/Shell/CrashReports.h"
#include "Vidav/Shell/DefaultsMigration.h"
#include "Vidav/Shell/OldInstanceGuard.h"
#include "Vidav/Shell/TerminalSectionMigration.h"
#include "Vidav/Shell/TerminationSignals.h"
#include "ZovirOrez/Bridge/BridgeDebugLog.h"
#include "ZovirOrez/Claudechat/ClaudechatStoreReader.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Platform/DescriptorLimit.h"
#include "ZovirOrez/Support/DescriptorReserve.h"
#include "ZovirOrez/Support/Log.h"
#include "ZovirOrez/Support/ProcessEnvironment.h"
#include "ZovirOrez/Support/ProductName.h"

#include <QApplication>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vidav {

std::optional<int> StartUp::begin(int argc, char* argv[]) {
    // Asking for help, for the version, or starting where nothing can be shown: answered before any file is
    // touched (the lock, the settings, the agents' hooks).
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    switch (CommandLine::parse(arguments)) {
    case CommandLine::Request::help:
        std::fputs(CommandLine::helpText().c_str(), stdout);
        return 0;
    case CommandLine::Request::version:
        std::fputs(CommandLine::versionText().c_str(), stdout);
        return 0;
    case CommandLine::Request::run:
        break;
    }
    if (const auto problem = CommandLine::displayProblem(processEnvironment(), arguments)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }

    // Thousands of sessions each hold a descriptor or two (a pidfd, a waiting hook's socket, a transcript):
    // the soft limit goes up to the hard one, and one descriptor is kept aside so that the sessions file and
    // the settings are still written when every other is taken.
    (void)DescriptorLimit::raiseSoftToHard();
    (void)DescriptorReserve::forFileWrites().keep();

    // One instance per user, decided before anything is written: a second one would take over the live
    // socket and write the sessions file beside the first.
    bool heldElsewhere = false;
    instanceLock_ = InstanceLock::acquire(InstanceLock::standardPath(), &heldElsewhere);
    if (!instanceLock_ && heldElsewhere) {
        std::fprintf(stderr, "vidav: already running for this user\n");
        return 0;
    }
    if (!instanceLock_)
        std::fprintf(stderr, "vidav: cannot open %s; going on without the single-instance check\n",
                     InstanceLock::standardPath().c_str());
    // Each read of the chat app's store works on a copy in the temporary folder that every way out of the
    // read but a crash removes. With no other instance of this user's, a copy still there is a crash's, and
    // it holds chat text.
    if (instanceLock_)
        (void)SystemClaudechatStoreReader::removeStaleCopies();
    // A session without a bus gets none launched for it, here while this is the only thread: the bus and
    // the keyring's daemon would outlive the application, and libdbus's own launch from the connection's
    // thread can hang the start-up for good.
    SessionBusAutolaunch::exportBeforeThreads();
    // Without a GPU driver every frame is rasterised on the processor: by the render thread alone, rather
    // than by a pool that each of the panel's small frames would wake whole.
    SoftwareRasterizer::exportBeforeThreads();
    // Where only a software rasteriser could draw the windows' frames, the software scene graph draws
    // them, repainting what changed rather than the whole window.
    softwareSceneGraph_ = SoftwareSceneGraph::chooseBeforeApplication();
    // Fontconfig reads its configuration and every font's cache the first time anything asks for a font,
    // which is the panel's first text: read them here, beside the rest of the start-up, rather than while
    // the main thread builds the panel. Fontconfig is safe to start from any thread.
    fontConfiguration_.emplace("fontconfig");
    fontConfiguration_->async([] { (void)FcInit(); });
    // The log goes to a file as well: many desktops and containers keep no syslog.
    Logger::setFile(Logger::standardFilePath());
    // From here a termination signal waits for the event loop, which runs the shutdown.
    signalPipe_ = TerminationSignals::install();
    // A crash from here on leaves a report for the diagnostics archive.
    if (!CrashReports::install(CrashReports::folder(VidavHome::system().standardizedPath),
                               AppVersion::current() + " (" + AppVersion::build() + ")"))
        Logger("Shell").error("crash reports: the fatal signals' handler could not be set");

    // Before anything reads a setting: the settings file, the migrations (a registered default would count
    // as the user's value and block them), the old instance's end (before the sessions file is read), the
    // home pinned, the user's own agents made known to the core, and only then the defaults.
    // The secrets go to the keyring; the settings file never holds one, even while the keyring is away.
    saves_ = std::make_shared<SaveQueue>("saves");
    SettingsStore::setShipped(SettingsManager::shippedStore(saves_));
    const std::string previousName(OldInstanceGuard::previousApplicationName);
    DefaultsMigration::migrateIfNeeded(SettingsStore::defaults(), previousName);
    CodexAppSectionMigration::migrateIfNeeded(SettingsStore::defaults());
    TerminalSectionMigration::migrateIfNeeded(SettingsStore::defaults());
    (void)OldInstanceGuard::endOldInstances(previousName);
    VidavHome::setCurrent(VidavHome::system());
    AppHostInputs::install();
    (void)SettingsManager::shared();
    return std::nullopt;
}

void StartUp::settleApplication() const {
    SoftwareSceneGraph::settleAfterApplication(softwareSceneGraph_);
    QtSoundOutput::sendSoundServerMessagesToTheLog();
    Logger::setDebugLines(BridgeDebugLog::isEnabledInProcessEnvironment());
    QApplication::setApplicationName("vidav");
    // The name the windows carry where the desktop shows one (their title, the window list).
    QApplication::setApplicationDisplayName(
        QString::fromUtf8(productName.data(), static_cast<qsizetype>(productName.size())));
}

} // namespace vidav
