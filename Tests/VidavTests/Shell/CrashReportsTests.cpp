// The crash reports as a crash leaves them: a child built to crash, with the application's handler installed
// over a home of the test's, ends by its own signal and leaves one report there, which the diagnostics
// archive then carries; the oldest reports make room so that only the newest few stay.
#include "Vidav/Shell/CrashReports.h"

#include "../Diagnostics/ZipMembers.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Vidav/Diagnostics/DiagnosticsArchive.h"
#include "Vidav/Shell/AppVersion.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::readFile;

class CrashReportsTests : public ::testing::Test {
protected:
    testing::TemporaryDirectory home;
    fs::path folder = CrashReports::folder(home.path().string());

    /// Runs the crashing child in `mode` over the test's home; its end status (the signal that ended it). A
    /// sanitizer build's own fault report is left out, so that the signal ends the child as in a plain build,
    /// and so are the sanitizer's own signal stacks, which it would give every thread.
    int crash(const std::string& mode) const {
        const CapturedRun run = runCaptured(
            {testing::paths::crashingChild,
             {mode},
             environmentWith({{"HOME", home.path().string()},
                              {"ASAN_OPTIONS", "handle_segv=0:handle_abort=0:use_sigaltstack=0"}})},
            60);
        EXPECT_TRUE(run.startError.empty()) << run.startError;
        EXPECT_FALSE(run.endedEarly);
        return run.status;
    }
    std::vector<std::string> reports() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(CrashReportsTests, ACrashingChildLeavesAReportThatTheDiagnosticsArchiveCarries) {
    EXPECT_EQ(crash("segv"), SIGSEGV) << "the signal still ends the process";
    const auto names = reports();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("vidav-") && names[0].ends_with(".crash")) << names[0];
    EXPECT_EQ(fs::status(folder / names[0]).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const std::string report = readFile(folder / names[0]);
    EXPECT_TRUE(report.starts_with("Signal: 11 (SIGSEGV)\nVersion: " + AppVersion::current() + "\n"))
        << report;
    const std::size_t trace = report.find("Backtrace:\n");
    ASSERT_NE(trace, std::string::npos) << report;
    EXPECT_NE(report.find("CrashingChild", trace), std::string::npos) << "frames of the crashing program\n"
                                                                      << report;

    DiagnosticsSources sources;
    sources.home = home.path().string();
    sources.now = TimePoint{std::chrono::seconds{1'798'516'800}};
    sources.timeStamp = "20261229-051500";
    sources.settings = JSONValue::object();
    const fs::path zip = home.path() / "out.zip";
    const auto written = DiagnosticsArchive::write(zip, sources);
    ASSERT_TRUE(written.has_value()) << written.error();
    std::string carried;
    for (const auto& [name, text] : testing::zipMembers(zip))
        if (name.ends_with("logs/crash-reports/" + names[0]))
            carried = text;
    EXPECT_NE(carried.find("Signal: 11 (SIGSEGV)"), std::string::npos) << carried;
    EXPECT_NE(carried.find("Backtrace:"), std::string::npos);
}

TEST_F(CrashReportsTests, TheOldestReportsMakeRoomSoTheNewestFiveStay) {
    fs::create_directories(folder);
    // Six earlier crashes, one of them older than the rest by a digit more of its time, and files not ours.
    const std::vector<std::string> earlier{
        CrashReports::reportName(999'999'999, 7),    CrashReports::reportName(1'700'000'001, 42),
        CrashReports::reportName(1'700'000'002, 42), CrashReports::reportName(1'700'000'003, 42),
        CrashReports::reportName(1'700'000'004, 42), CrashReports::reportName(1'700'000'005, 42)};
    for (const std::string& name : earlier)
        testing::writeFile(folder / name, "earlier\n");
    testing::writeFile(folder / "notes.txt", "the user's own\n");
    testing::writeFile(folder / "Quillmere-1.crash", "another system's\n");

    EXPECT_EQ(crash("abort"), SIGABRT);
    std::vector<std::string> ours;
    std::string newest;
    for (const std::string& name : reports()) {
        if (std::find(earlier.begin(), earlier.end(), name) != earlier.end())
            ours.push_back(name);
        else if (name.starts_with("vidav-"))
            newest = name;
    }
    EXPECT_EQ(ours, std::vector<std::string>(earlier.end() - 4, earlier.end())) << "the two oldest went";
    ASSERT_FALSE(newest.empty());
    EXPECT_GT(newest, earlier.back()) << "a report's name sorts after the earlier ones'";
    EXPECT_TRUE(readFile(folder / newest).starts_with("Signal: 6 (SIGABRT)\n"));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_TRUE(fs::exists(folder / "Quillmere-1.crash"));
}

TEST_F(CrashReportsTests, AStackOverflowOnAThreadOfTheApplicationsPoolIsReported) {
    EXPECT_EQ(crash("overflow-pool"), SIGSEGV);
    const auto names = reports();
    ASSERT_EQ(names.size(), 1u) << "the overflowing thread had a stack to report on";
    const std::string report = readFile(folder / names[0]);
    EXPECT_TRUE(report.starts_with("Signal: 11 (SIGSEGV)\nVersion: " + AppVersion::current() + "\n"))
        << report;
    EXPECT_NE(report.find("Backtrace:\n"), std::string::npos) << report;
}

TEST_F(CrashReportsTests, TwoThreadsCrashingAtOnceLeaveOneWholeReportInTheFolder) {
    for (std::size_t run = 1; run <= 3; ++run) {
        EXPECT_EQ(crash("segv-together"), SIGSEGV);
        const auto names = reports();
        ASSERT_EQ(names.size(), run) << "one report for each crash";
        for (const std::string& name : names) {
            EXPECT_TRUE(name.starts_with("vidav-") && name.ends_with(".crash")) << name;
            const std::string report = readFile(folder / name);
            EXPECT_TRUE(report.starts_with("Signal: 11 (SIGSEGV)\nVersion: " + AppVersion::current() + "\n"))
                << report;
            EXPECT_NE(report.find("Backtrace:\n"), std::string::npos) << report;
        }
    }
    // Nothing was made beside the folder, as a path written while another thread walked it would.
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(folder.parent_path()))
        beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"crash-reports"});
}

TEST_F(CrashReportsTests, WhatIsNoReportFileIsPassedOverAndTheOldestReportsStillMakeRoom) {
    fs::create_directories(folder);
    // The oldest name is a folder's, and a link to a file of the user's is named like a report too.
    const std::string folderNamedLikeAReport = CrashReports::reportName(1'600'000'000, 1);
    fs::create_directories(folder / folderNamedLikeAReport);
    testing::writeFile(home.path() / "kept.txt", "the user's own\n");
    const std::string linkNamedLikeAReport = CrashReports::reportName(1'600'000'001, 1);
    fs::create_symlink(home.path() / "kept.txt", folder / linkNamedLikeAReport);
    std::vector<std::string> earlier;
    for (int k = 1; k <= 4; ++k) {
        earlier.push_back(CrashReports::reportName(1'700'000'000 + k, 42));
        testing::writeFile(folder / earlier.back(), "earlier\n");
    }

    EXPECT_EQ(crash("abort"), SIGABRT);
    EXPECT_EQ(crash("abort"), SIGABRT);
    std::vector<std::string> files;
    for (const std::string& name : reports())
        if (fs::is_regular_file(fs::symlink_status(folder / name)))
            files.push_back(name);
    ASSERT_EQ(files.size(), CrashReports::kept) << "the newest five report files stay";
    EXPECT_EQ(std::vector<std::string>(files.begin(), files.begin() + 3),
              std::vector<std::string>(earlier.begin() + 1, earlier.end()))
        << "the oldest report file went";
    EXPECT_TRUE(fs::is_directory(folder / folderNamedLikeAReport));
    EXPECT_TRUE(fs::is_symlink(folder / linkNamedLikeAReport));
    EXPECT_EQ(readFile(home.path() / "kept.txt"), "the user's own\n");
}

} // namespace
} // namespace vidav
