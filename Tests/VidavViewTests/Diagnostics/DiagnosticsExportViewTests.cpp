// The export's dialogs in a real window: the save dialog answered at the keyboard (its name typed, Return
// pressed) and by its "Save" button, the zip revealed in the file manager, and "Export failed" with its
// reason.
#include "TestSupport.h"
#include "Vidav/Qt/Diagnostics/QmlDiagnosticsExport.h"
#include "ViewTestHost.h"
#include "XvfbDisplay.h"
#include "ZovirOrez/Platform/ProcessRunner.h"

#include <gtest/gtest.h>

#include <QQuickItem>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;

class DiagnosticsExportView : public ::testing::Test {
protected:
    DiagnosticsExportView() {
        desktop.startWindowManager();
        fs::create_directories(home / "Desktop");
    }

    DiagnosticsSources sources(TimePoint now) const {
        DiagnosticsSources result;
        result.home = home.string();
        result.now = now;
        result.timeStamp = DiagnosticsArchive::timeStamp(now);
        result.osReleaseFile = home / "none";
        return result;
    }

    bool showDialogs() {
        return host.show("import QtQuick\nimport Vidav\nDiagnosticsExportDialogs { anchors.fill: parent }",
                         {{"model", QVariant::fromValue(static_cast<QObject*>(&model))}}, {760, 560},
                         Qt::white) != nullptr;
    }

    /// The save dialog's file name field once the dialog has finished opening (a click during its opening
    /// transition lands beside the field).
    QQuickItem* fileNameField() {
        QQuickItem* field = nullptr;
        host.pumpUntil([&] {
            field = host.drawnItem("fileNameTextField");
            if (!field || !field->isVisible() || field->width() <= 0)
                return false;
            // The dialog's popup belongs to the window it opened in, not to the item that declared it.
            for (QObject* popup : host.window()->findChildren<QObject*>())
                if (popup->inherits("QQuickPopup") && popup->property("opened").toBool())
                    return true;
            return false;
        });
        return field;
    }

    enum class Answer { click, returnKey };

    /// Types `name` into the save dialog as a person would, then clicks its accept button ("Save") or
    /// presses Return.
    void answerWith(const std::string& name, Answer answer = Answer::click) {
        QQuickItem* field = fileNameField();
        ASSERT_NE(field, nullptr);
        // The field holds the keyboard as the dialog opens: nothing is clicked first.
        ASSERT_TRUE(host.pumpUntil([&] { return field->hasActiveFocus(); }));
        desktop.run("xdotool key ctrl+a BackSpace");
        desktop.run("xdotool type --delay 5 -- '" + name + "'");
        ASSERT_TRUE(host.pumpUntil([&] { return field->property("text").toString().toStdString() == name; }));
        QQuickItem* accept = nullptr;
        for (QQuickItem* item : host.drawnItems()) {
            if (!item->isVisible() || !item->inherits("QQuickAbstractButton"))
                continue;
            EXPECT_NE(item->property("text").toString(), "Open") << "the dialog saves";
            if (item->property("text").toString() == "Save")
                accept = item;
        }
        ASSERT_NE(accept, nullptr);
        if (answer == Answer::returnKey)
            desktop.run("xdotool key Return");
        else
            host.click(accept);
    }

    testing::XvfbDisplay& desktop = testing::viewTestDisplay();
    testing::TemporaryDirectory directory{"diagnostics-view"};
    fs::path home = directory.path() / "ann";
    std::vector<std::string> shownItems;
    QmlDiagnosticsExport model{FileReveal(
                                   [this](const QString& uri, std::function<void(bool)> done) {
                                       shownItems.push_back(uri.toStdString());
                                       done(true);
                                   },
                                   [](const QString&) {}),
                               [this](TimePoint now) { return sources(now); }};
    testing::ViewTestHost host;
};

TEST_F(DiagnosticsExportView, SavesWhereTheUserTypesAndRevealsTheZip) {
    ASSERT_TRUE(showDialogs());
    model.start();
    ASSERT_NE(fileNameField(), nullptr);
    EXPECT_TRUE(model.proposedName().startsWith("Quillmere-Diagnostics-"));
    EXPECT_EQ(model.folder().toLocalFile().toStdString(), (home / "Desktop").string());
    host.grab("diagnostics-save-dialog");

    answerWith("mine.zip", Answer::returnKey);
    const fs::path written = home / "Desktop" / "mine.zip";
    ASSERT_TRUE(host.pumpUntil([&] { return !shownItems.empty(); }));
    EXPECT_EQ(shownItems,
              std::vector<std::string>{
                  QUrl::fromLocalFile(QString::fromStdString(written.string())).toString().toStdString()});
    const CapturedRun tested =
        runCaptured({"/usr/bin/unzip", {"-t", written.string()}, environmentWith({})}, 20);
    EXPECT_EQ(tested.status, 0) << tested.standardOutput;
    EXPECT_TRUE(model.failureTitle().isEmpty());
    // The page says where the zip went, whether or not a file manager showed it.
    EXPECT_EQ(model.savedText().toStdString(), "Saved to " + written.string());
}

TEST_F(DiagnosticsExportView, ReturnAsTheDialogOpensSavesUnderTheProposedName) {
    ASSERT_TRUE(showDialogs());
    model.start();
    QQuickItem* field = fileNameField();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(host.pumpUntil([&] { return field->hasActiveFocus(); }))
        << "the field never held the keyboard";
    const fs::path written = home / "Desktop" / model.proposedName().toStdString();
    desktop.run("xdotool key Return");
    ASSERT_TRUE(host.pumpUntil([&] { return !shownItems.empty(); })) << "Return saved nothing";
    EXPECT_TRUE(fs::exists(written)) << written;
}

TEST_F(DiagnosticsExportView, ShowsExportFailedWithTheReason) {
    // A symbolic link stands where the zip would go: the archive is never written through one.
    fs::create_symlink(directory.path() / "elsewhere.zip", home / "Desktop" / "taken.zip");
    ASSERT_TRUE(showDialogs());
    model.start();
    answerWith("taken.zip");
    ASSERT_TRUE(host.pumpUntil([&] { return !model.failureTitle().isEmpty(); }));
    EXPECT_EQ(model.failureTitle().toStdString(), "Export failed");
    EXPECT_NE(model.failureText().toStdString().find("taken.zip"), std::string::npos)
        << model.failureText().toStdString();
    EXPECT_TRUE(shownItems.empty());
    ASSERT_TRUE(host.pumpUntil([&] {
        for (QQuickItem* item : host.drawnItems())
            if (item->isVisible() && item->property("text").toString() == model.failureText())
                return true;
        return false;
    }));
    host.grab("diagnostics-export-failed");
}

} // namespace
} // namespace vidav
