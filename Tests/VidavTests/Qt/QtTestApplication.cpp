// The Qt application every test in this binary runs under. Qt needs one before any timer, queued call or
// QML engine works; a GUI application, because the QML module's windows are real windows.
#include <QByteArray>
#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

// The application's QML module is linked in statically, as in the application.
Q_IMPORT_QML_PLUGIN(VidavPlugin)

namespace vidav {
namespace {

class QtTestApplication final : public ::testing::Environment {
public:
    void SetUp() override {
        // Windows stay off the user's screen unless a test run asks for a display platform itself.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt's runtime folder lives under the temporary home too, private as Qt wants it.
        const std::filesystem::path runtime = testing::testHome() / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        qputenv("XDG_RUNTIME_DIR", runtime.c_str());
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    // Qt keeps references to these for the application's lifetime.
    int argc_ = 1;
    char name_[11] = "VidavTests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

// Registered before main runs; gtest sets it up after the test main has made the temporary HOME.
[[maybe_unused]] ::testing::Environment* const application =
    ::testing::AddGlobalTestEnvironment(new QtTestApplication);

} // namespace
} // namespace vidav
