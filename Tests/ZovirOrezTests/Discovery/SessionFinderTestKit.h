// What the session finders' tests share: stand-in agent processes at an agent's executable path or with an
// agent's arguments, working in a folder of the test's choice, and store entries placed under the temporary
// home with a chosen modification time.
#pragma once

#include "ZovirOrez/Discovery/SessionFinderRules.h"
#include "ZovirOrez/Support/Digest.h"
#include "ZovirOrez/Transcripts/ClaudeProjectDir.h"

#include "AgentStandIn.h"
#include "TestPaths.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vidav::testing {

namespace finderkit {

namespace fs = std::filesystem;

inline void setModifiedAt(const fs::path& path, TimePoint at) {
    fs::last_write_time(path, fs::file_time_type::clock::from_sys(at));
}

/// A file with `contents` at `path` (its folders made), modified at `at`.
inline fs::path placeFile(const fs::path& path, std::string_view contents, TimePoint at) {
    fs::create_directories(path.parent_path());
    writeFile(path, contents);
    setModifiedAt(path, at);
    return path;
}

/// A file with `contents` at `path`, its folders made.
inline void writeStoreFile(const fs::path& path, std::string_view contents) {
    fs::create_directories(path.parent_path());
    writeFile(path, contents);
}

/// A folder under the temporary home for a stand-in to work in.
inline std::string workFolder(const std::string& name) {
    const fs::path folder = testHome() / "finder-work" / name;
    fs::create_directories(folder);
    return folder.string();
}

/// Now in whole seconds, so that file times set from it are exact.
inline TimePoint wholeSecondNow() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

/// Inputs with a fixed now and every process started `startAgo` before it (no start when absent).
inline SessionFinderRules::FinderInputs inputsAt(TimePoint now, std::optional<Duration> startAgo) {
    SessionFinderRules::FinderInputs inputs;
    inputs.now = now;
    inputs.startTime = [now, startAgo](std::int32_t) -> std::optional<TimePoint> {
        if (!startAgo)
            return std::nullopt;
        return now - *startAgo;
    };
    return inputs;
}

/// How an agent's process is made to look like the agent.
struct AgentLook {
    /// The executable's path under the home; the Claude release's copy when empty.
    std::string executableUnderHome;
    /// Arguments after the mode, shown in its command line.
    std::vector<std::string> arguments;
};

/// Where the agents' processes run from, as the finders recognise them.
inline const AgentLook qoderLook{".qoder/bin/qodercli/qodercli", {}};
inline const AgentLook codeBuddyLook{"", {"/usr/lib/node_modules/@tencent-ai/codebuddy-code/bin/codebuddy"}};
inline const AgentLook droidLook{".local/bin/droid", {}};
inline const AgentLook geminiLook{"", {"/usr/lib/node_modules/@google/gemini-cli/bundle/gemini.js"}};
inline const AgentLook cursorLook{".local/share/cursor-agent/versions/2026.1/cursor-agent", {}};
inline const AgentLook copilotLook{"", {"/usr/lib/node_modules/@github/copilot/npm-loader.js"}};
inline const AgentLook kimiLook{".kimi-code/bin/kimi", {}};
inline const AgentLook openCodeLook{".opencode/bin/opencode", {}};

/// A stand-in that looks like the agent, working in `cwd`.
inline std::unique_ptr<AgentStandIn> startAgent(const AgentLook& look, const std::string& cwd) {
    std::vector<std::string> arguments{"--folder", cwd, "wait"};
    arguments.insert(arguments.end(), look.arguments.begin(), look.arguments.end());
    if (look.executableUnderHome.empty())
        return std::make_unique<AgentStandIn>(paths::agentStandIn, std::move(arguments));
    return std::make_unique<AgentStandIn>(paths::agentStandIn, std::move(arguments),
                                          (testHome() / look.executableUnderHome).string());
}

/// The project folder name of the stores that drop the leading "-" of the encoded folder.
inline std::string encodedWithoutDash(const std::string& cwd) {
    std::string name = ClaudeProjectDir::claudeProjectDirEncoded(cwd);
    if (name.starts_with('-'))
        name.erase(0, 1);
    return name;
}

inline std::string md5Folder(const std::string& cwd) {
    return lowercaseHex(md5(cwd));
}

/// Counts the opens and reads of anything below a folder while it lives.
class StoreReadWatch {
public:
    explicit StoreReadWatch(const fs::path& top) : descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        add(top);
        for (const auto& entry : fs::recursive_directory_iterator(top))
            if (entry.is_directory())
                add(entry.path());
        // The walk above opened the folders itself.
        (void)touched();
    }
    ~StoreReadWatch() { ::close(descriptor_); }
    StoreReadWatch(const StoreReadWatch&) = delete;
    StoreReadWatch& operator=(const StoreReadWatch&) = delete;

    /// Whether anything was opened or read since the last call.
    bool touched() {
        alignas(inotify_event) char buffer[4096];
        bool any = false;
        while (::read(descriptor_, buffer, sizeof buffer) > 0)
            any = true;
        return any;
    }

private:
    void add(const fs::path& folder) {
        ASSERT_GE(::inotify_add_watch(descriptor_, folder.c_str(), IN_OPEN | IN_ACCESS), 0) << folder;
    }
    int descriptor_;
};

inline std::vector<std::string> sessionIds(const std::vector<DiscoveredSession>& found) {
    std::vector<std::string> ids;
    for (const DiscoveredSession& find : found)
        ids.push_back(find.sessionId);
    return ids;
}

} // namespace finderkit
} // namespace vidav::testing
