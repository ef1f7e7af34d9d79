// The built application as a person runs it: started headless with its own home, fed hook events by the
// real bridge, ended by a signal.
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/SessionFacts/PersistedSession.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vidav {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

/// Polls `condition` until it holds or the generous limit passes.
bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

/// The built `vidav`, headless, with `home` as its home and the test's socket path.
class AppProcess {
public:
    explicit AppProcess(const fs::path& home) : log_(home / "vidav-output.log") {
        std::vector<std::string> entries;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            if (!text.starts_with("HOME=") && !text.starts_with("XDG_") &&
                !text.starts_with("QT_QPA_PLATFORM=") && !text.starts_with("DISPLAY="))
                entries.emplace_back(text);
        }
        entries.push_back("HOME=" + home.string());
        entries.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
        entries.push_back("XDG_DATA_HOME=" + (home / ".local/share").string());
        entries.push_back("XDG_STATE_HOME=" + (home / ".local/state").string());
        entries.push_back("XDG_RUNTIME_DIR=" + home.string());
        entries.push_back("QT_QPA_PLATFORM=offscreen");
        std::vector<char*> envp;
        for (std::string& entry : entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::string program = VIDAV_APP_PATH;
        char* argv[] = {program.data(), nullptr};
        const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            pid_ = -1;
    }
    ~AppProcess() {
        if (pid_ > 0 && !exited()) {
            ::kill(pid_, SIGKILL);
            waitForExit();
        }
    }
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    bool started() const { return pid_ > 0; }
    void signal(int number) { ::kill(pid_, number); }
    bool exited() {
        if (status_)
            return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_)
            return false;
        status_ = status;
        return true;
    }
    /// The exit status, or -1 when it did not exit normally within the limit.
    int waitForExit() {
        if (!waitFor([this] { return exited(); }))
            return -1;
        return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
    }
    std::string output() const { return testing::readFile(log_); }

private:
    fs::path log_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

/// Whether the application listens on the hook socket (a file left by an ended run does not count).
bool socketPresent() {
    return testing::RawClient(SocketPath::path()).connected();
}

/// Pipes one payload through the real bridge and waits for it to finish.
void bridge(const fs::path& payload) {
    testing::BridgeChild child({"--source", "claude"}, testing::readFile(payload));
    ASSERT_TRUE(waitFor([&] { return child.exited(); })) << payload;
    EXPECT_EQ(child.exitStatus(), 0) << payload;
}

class ApplicationEndToEnd : public ::testing::Test {
protected:
    ApplicationEndToEnd() { ::unlink(SocketPath::path().c_str()); }
    ~ApplicationEndToEnd() override { ::unlink(SocketPath::path().c_str()); }

    fs::path sessionsFile() const { return home.path() / ".vidav" / SessionPersistence::fileName; }

    testing::TemporaryDirectory home{"vidav-app"};
};

TEST_F(ApplicationEndToEnd, ABridgedTurnIsSavedWhenASignalEndsTheApplication) {
    const fs::path turn = testing::sharedFixture("claude-code/bash-turn");
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        fs::remove_all(home.path() / ".vidav");
        AppProcess app(home.path());
        ASSERT_TRUE(app.started());
        ASSERT_TRUE(waitFor(socketPresent)) << app.output();

        for (const char* name : {"01-SessionStart.json", "02-UserPromptSubmit.json", "03-PreToolUse.json",
                                 "04-PostToolUse.json", "05-Stop.json"})
            bridge(turn / name);

        app.signal(signalNumber);
        ASSERT_EQ(app.waitForExit(), 0) << app.output();

        const auto records = SessionPersistence::decodeRecords(testing::readFile(sessionsFile()));
        ASSERT_TRUE(records) << testing::readFile(sessionsFile());
        ASSERT_EQ(records->size(), 1u) << testing::readFile(sessionsFile());
        const PersistedSession& saved = records->front();
        EXPECT_EQ(saved.sessionId, "4433de9e-3fd4-4ce7-a3e6-034553ca1efe");
        EXPECT_EQ(saved.source, "claude");
        EXPECT_EQ(saved.cwd, "/home/dev/project");
        EXPECT_EQ(saved.lastUserPrompt, "say hello using bash");
        EXPECT_EQ(saved.lastAssistantMessage, "Done: the command ran.");
    }
}

TEST_F(ApplicationEndToEnd, ASecondInstanceExitsAtOnceAndLeavesTheFirstAtWork) {
    AppProcess first(home.path());
    ASSERT_TRUE(waitFor([&] { return socketPresent() && fs::exists(sessionsFile()); })) << first.output();
    struct stat socketBefore {};
    ASSERT_EQ(::lstat(SocketPath::path().c_str(), &socketBefore), 0);
    const auto sessionsBefore = fs::last_write_time(sessionsFile());

    AppProcess second(home.path());
    ASSERT_EQ(second.waitForExit(), 0) << second.output();
    EXPECT_FALSE(first.exited()) << first.output();

    struct stat socketAfter {};
    ASSERT_EQ(::lstat(SocketPath::path().c_str(), &socketAfter), 0);
    EXPECT_EQ(socketAfter.st_ino, socketBefore.st_ino) << "the second instance replaced the socket";
    EXPECT_EQ(fs::last_write_time(sessionsFile()), sessionsBefore)
        << "the second instance wrote the sessions";

    // The first one still takes hook events and saves them.
    bridge(testing::sharedFixture("claude-code/bash-turn/02-UserPromptSubmit.json"));
    first.signal(SIGTERM);
    ASSERT_EQ(first.waitForExit(), 0) << first.output();
    const auto records = SessionPersistence::decodeRecords(testing::readFile(sessionsFile()));
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(records->front().lastUserPrompt, "say hello using bash");
}

TEST_F(ApplicationEndToEnd, CorruptSettingsAndSessionsFilesAreKeptAsideAndTheDefaultsUsed) {
    const fs::path settingsFile = home.path() / ".config/vidav/settings.json";
    fs::create_directories(settingsFile.parent_path());
    fs::create_directories(sessionsFile().parent_path());
    testing::writeFile(settingsFile, "{\"usageBridgeEnabled\": tr");
    testing::writeFile(sessionsFile(), "[{\"sessionId\": ");

    AppProcess app(home.path());
    ASSERT_TRUE(waitFor([&] { return socketPresent() && fs::exists(sessionsFile()); })) << app.output();
    app.signal(SIGTERM);
    ASSERT_EQ(app.waitForExit(), 0) << app.output();

    EXPECT_EQ(testing::readFile(settingsFile.string() + ".corrupt"), "{\"usageBridgeEnabled\": tr");
    std::vector<std::string> keptAside;
    for (const auto& entry : fs::directory_iterator(sessionsFile().parent_path()))
        if (entry.path().filename().string().starts_with("sessions.json.corrupt-"))
            keptAside.push_back(testing::readFile(entry.path()));
    EXPECT_EQ(keptAside, std::vector<std::string>{"[{\"sessionId\": "});
    EXPECT_EQ(testing::readFile(sessionsFile()), "[]");
}

} // namespace
} // namespace vidav
