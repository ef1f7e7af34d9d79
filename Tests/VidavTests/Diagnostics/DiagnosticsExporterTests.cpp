// The export as the user drives it: the save question, the archive built off the main thread with its two
// readings of the state on it, then the file revealed or the failure shown.
#include "Vidav/Diagnostics/DiagnosticsExporter.h"

#include "Vidav/L10n/L10n.h"

#include "MainQueuePolling.h"
#include "TestSupport.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DiagnosticsExporterTests : public ::testing::Test {
protected:
    DiagnosticsExporterTests() { L10n::shared().setLanguage("en"); }
    ~DiagnosticsExporterTests() override { L10n::shared().setLanguage("system"); }

    DiagnosticsExporter::Links links() {
        return {
            .mainQueue = queue,
            .clock = [this] { return queue.now(); },
            .askDestination =
                [this](const std::string& proposed, std::function<void(std::optional<std::string>)> answer) {
                    proposedNames.push_back(proposed);
                    answer(destination);
                },
            .sources =
                [this](TimePoint now) {
                    DiagnosticsSources sources;
                    sources.home = directory.path().string();
                    sources.now = now;
                    sources.timeStamp = "20261229-051500";
                    sources.osReleaseFile = directory.path() / "none";
                    return sources;
                },
            .sessions =
                [this] {
                    readers.push_back(std::this_thread::get_id());
                    return *parseJSON(R"([{"id": "01234567"}])");
                },
            .hookEvents =
                [this] {
                    readers.push_back(std::this_thread::get_id());
                    return JSONValue::array();
                },
            .reveal = [this](const std::string& path) { revealed.push_back(path); },
            .showFailure = [this](const std::string& title,
                                  const std::string& body) { failures.push_back(title + ": " + body); },
        };
    }

    bool settled() const { return !revealed.empty() || !failures.empty(); }

    testing::TemporaryDirectory directory{"diagnostics-export"};
    ManualMainQueue queue;
    std::optional<std::string> destination;
    std::vector<std::string> proposedNames;
    std::vector<std::thread::id> readers;
    std::vector<std::string> revealed;
    std::vector<std::string> failures;
};

TEST_F(DiagnosticsExporterTests, ACancelledQuestionWritesAndShowsNothing) {
    DiagnosticsExporter exporter(links());
    exporter.exportDiagnostics();
    queue.advance(1s);
    ASSERT_EQ(proposedNames.size(), 1u);
    EXPECT_TRUE(proposedNames[0].starts_with("Quillmere-Diagnostics-")) << proposedNames[0];
    EXPECT_TRUE(proposedNames[0].ends_with(".zip"));
    EXPECT_TRUE(readers.empty());
    EXPECT_FALSE(settled());
    EXPECT_TRUE(fs::is_empty(directory.path()));
}

TEST_F(DiagnosticsExporterTests, BuildsOffTheMainThreadReadsTheStateOnItAndRevealsTheFile) {
    destination = (directory.path() / "out.zip").string();
    DiagnosticsExporter exporter(links());
    exporter.exportDiagnostics();
    ASSERT_TRUE(testing::runQueueUntil(
        queue, [&] { return settled(); }, 10s));
    EXPECT_EQ(revealed, std::vector<std::string>{*destination});
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(readers,
              (std::vector<std::thread::id>{std::this_thread::get_id(), std::this_thread::get_id()}));
    EXPECT_GT(fs::file_size(*destination), 0u);
}

TEST_F(DiagnosticsExporterTests, AnUnwritableDestinationShowsExportFailedWithTheReason) {
    destination = (directory.path() / "missing" / "out.zip").string();
    DiagnosticsExporter exporter(links());
    exporter.exportDiagnostics();
    ASSERT_TRUE(testing::runQueueUntil(
        queue, [&] { return settled(); }, 10s));
    EXPECT_TRUE(revealed.empty());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].starts_with("Export failed: ")) << failures[0];
    EXPECT_NE(failures[0].find((directory.path() / "missing").string()), std::string::npos) << failures[0];
}

TEST_F(DiagnosticsExporterTests, EndingWhileTheWorkerWaitsOnTheMainThreadDoesNotHang) {
    destination = (directory.path() / "out.zip").string();
    {
        DiagnosticsExporter exporter(links());
        exporter.exportDiagnostics();
        // The main queue is not run: the worker's reading of the cards waits on it until the end.
    }
    queue.runPending();
    EXPECT_TRUE(readers.empty());
    EXPECT_FALSE(settled());
}

} // namespace
} // namespace vidav
