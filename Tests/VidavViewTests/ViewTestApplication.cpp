// The application every view test runs under: a real X display of the process's own (Xvfb), Qt's xcb
// platform on it, and a widgets application (the tray item's menu is a widget) made after both, as Qt picks
// its platform once per process.
#include "XvfbDisplay.h"

#include "TestSupport.h"
#include "Vidav/Platform/SessionBusAutolaunch.h"

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <thread>

// The application's QML module is linked in statically, as in the application.
Q_IMPORT_QML_PLUGIN(VidavPlugin)

namespace vidav::testing {
namespace {

class ViewTestApplication final : public ::testing::Environment {
public:
    void SetUp() override {
        // Mesa's software driver, once unloaded at the display's close, leaves blocks the leak check finds
        // and cannot name; held loaded for the process's life, it leaves none.
        ::dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
        display_ = std::make_unique<XvfbDisplay>();
        // Whatever the run exports (the build's test target asks for offscreen), these draw on the display.
        display_->exportForQt();
        const std::filesystem::path runtime = testHome() / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        qputenv("XDG_RUNTIME_DIR", runtime.c_str());
        // No session bus, the user's or one launched for the run: Qt's xcb platform would otherwise have
        // libdbus fork from its D-Bus thread to launch one, and that child can wait for ever on an allocator
        // lock another thread held at the fork. A test that needs a bus makes one of its own.
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                QByteArray(SessionBusAutolaunch::noBusAddress.data(),
                           static_cast<qsizetype>(SessionBusAutolaunch::noBusAddress.size())));
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override {
        app_.reset();
        display_.reset();
    }

    static XvfbDisplay& display() { return *instance->display_; }
    static inline ViewTestApplication* instance = nullptr;

private:
    int argc_ = 1;
    char name_[15] = "VidavViewTests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<XvfbDisplay> display_;
    std::unique_ptr<QApplication> app_;
};

// How many threads the process has, as the kernel lists them.
int liveThreads() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr)
        return 1;
    int count = 0;
    while (const dirent* entry = ::readdir(tasks))
        count += entry->d_name[0] != '.';
    ::closedir(tasks);
    return count;
}

// Qt's D-Bus thread is stopped by a static destructor that waits for the thread's run to end, not for the
// thread itself: it may still be tearing down while the leak check, the last exit handler, stops the world,
// and the check's tracer then crashes on its half-gone state ("Tracer caught signal 11") after every test
// passed. Registered before any Qt thread starts, this handler runs after those destructors and before the
// check, and lets the exiting threads finish. A thread that never ends only delays the exit by the bound.
[[maybe_unused]] const int exitingThreadsWaited = [] {
    std::atexit([] {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (liveThreads() > 1 && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    return 0;
}();

[[maybe_unused]] ::testing::Environment* const application = [] {
    auto* environment = new ViewTestApplication;
    ViewTestApplication::instance = environment;
    return ::testing::AddGlobalTestEnvironment(environment);
}();

} // namespace

XvfbDisplay& viewTestDisplay() {
    return ViewTestApplication::display();
}

} // namespace vidav::testing
