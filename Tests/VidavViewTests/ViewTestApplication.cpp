// The application every view test runs under: a real X display of the process's own (Xvfb), Qt's xcb
// platform on it, and a GUI application made after both, as Qt picks its platform once per process.
#include "XvfbDisplay.h"

#include "TestSupport.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <memory>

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
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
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
    std::unique_ptr<QGuiApplication> app_;
};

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
