#include "TestSupport.h"
#include "TestPaths.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vidav::testing {

TemporaryDirectory::TemporaryDirectory(std::string_view prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + ".XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScopedVariable::ScopedVariable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name))
        saved_ = value;
}

ScopedVariable::~ScopedVariable() {
    if (saved_)
        ::setenv(name_, saved_->c_str(), 1);
    else
        ::unsetenv(name_);
}

namespace {
TemporaryDirectory* processHome = nullptr;
}

const std::filesystem::path& testHome() {
    return processHome->path();
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

unsigned fileMode(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

void writeFile(const std::filesystem::path& path, std::string_view contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

void markFirstRunSeen(const std::filesystem::path& path) {
    JSONValue settings = JSONValue::object();
    if (std::filesystem::exists(path)) {
        // A file a test made unreadable on purpose stays as it is.
        settings = JSONValue::parse(readFile(path), nullptr, false);
        if (!settings.is_object())
            return;
    }
    if (!settings.contains("onboarding_v11_seen"))
        settings["onboarding_v11_seen"] = true;
    // Settled at a release later than any build's, so no launch owes the user its what's-new window.
    if (!settings.contains("whats_new_settled_version"))
        settings["whats_new_settled_version"] = "9999.0";
    std::filesystem::create_directories(path.parent_path());
    writeFile(path, settings.dump());
}

void markFirstRunSeenInThisHome() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && *config != '\0')
        markFirstRunSeen(std::filesystem::path(config) / "vidav/settings.json");
}

std::optional<std::filesystem::path> npmPeer(const std::string& folder, const std::string& package,
                                             const std::filesystem::path& installed, std::string& failure,
                                             const std::filesystem::path& nodeFolder) {
    namespace fs = std::filesystem;
    const char* configured = std::getenv("PEERS_CACHE");
    const fs::path cache = configured && *configured ? configured : "/tmp/peers-cache";
    const fs::path root = cache / folder;
    // The marker is written only after npm has finished, under the lock every installer of this folder
    // takes: an installed file can exist before npm is done with it (a package's install script makes its
    // program runnable last), and a test that ran it then would find it not executable.
    const fs::path done = root / ".installed";
    if (fs::exists(done) && fs::exists(root / installed))
        return root;
    fs::create_directories(root);
    const fs::path log = root / "install.log";
    const std::string path = nodeFolder.empty() ? "" : "env PATH='" + nodeFolder.string() + "':\"$PATH\" ";
    const std::string command =
        "cd '" + root.string() + "' && " + path + "flock ../." + folder +
        "-install.lock sh -c 'test -e .installed || { npm install --no-audit --no-fund "
        "--prefix . " +
        package + " > install.log 2>&1 && touch .installed; }'";
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(done) ||
        !fs::exists(root / installed)) {
        failure = "npm install " + package + " in " + root.string() +
                  " failed (is the npm registry reachable?):\n" +
                  (fs::exists(log) ? readFile(log) : std::string());
        return std::nullopt;
    }
    return root;
}

std::filesystem::path sharedFixture(std::string_view relative) {
    return std::filesystem::path(vidav::testing::paths::sharedFixtures) / relative;
}

} // namespace vidav::testing

namespace {

// Every test runs under its own temporary HOME, configuration folders and socket path, so no test can reach
// the real user's files or the agents' real configurations, nor see what an earlier test of the same process
// left there (ctest runs a test binary once per suite). What runs outside any test (a suite's set-up) has a
// temporary HOME of the process's own.
void useHome(vidav::testing::TemporaryDirectory& home) {
    vidav::testing::processHome = &home;
    const std::filesystem::path& path = home.path();
    ::setenv("HOME", path.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (path / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (path / ".local/share").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (path / ".local/state").c_str(), 1);
    ::setenv("VIDAV_SOCKET_PATH", (path / "vidav.sock").c_str(), 1);
    // A test that moves Codex's home moves it for itself only.
    ::unsetenv("CODEX_HOME");
    // The home every reader uses is fixed by its first read: the next read takes this HOME, not an earlier
    // test's.
    vidav::VidavHome::setCurrent(std::nullopt);
}

class TestHomes : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        useHome(processHome_);
        // No sound reaches the user's own sound server, from a test or an application it starts, and none
        // is started on its behalf: the only server named is one that is not there. A test that plays sounds
        // names a private server of its own.
        ::setenv("PULSE_SERVER", ("unix:" + (processHome_.path() / "no-sound-server").string()).c_str(), 1);
    }

    void OnTestStart(const ::testing::TestInfo&) override { useHome(testHome_.emplace("vidav-home")); }

    void OnTestEnd(const ::testing::TestInfo&) override {
        useHome(processHome_);
        testHome_.reset();
    }

    void OnTestProgramEnd(const ::testing::UnitTest&) override { vidav::testing::processHome = nullptr; }

private:
    vidav::testing::TemporaryDirectory processHome_{"vidav-home"};
    std::optional<vidav::testing::TemporaryDirectory> testHome_;
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::unsetenv("VIDAV_DEBUG");
    ::unsetenv("VIDAV_SKIP");
    // Nothing a test runs, this program or one it starts, records or sends usage statistics.
    ::setenv("VIDAV_UNDER_TESTS", "1", 1);
    // gtest owns the listener and deletes it when the program ends.
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestHomes);
    return RUN_ALL_TESTS();
}
