// Helpers shared by every test binary.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vidav::testing {

/// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TemporaryDirectory {
public:
    explicit TemporaryDirectory(std::string_view prefix = "vidav-test");
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// Restores one process environment variable when the test ends.
class ScopedVariable {
public:
    explicit ScopedVariable(const char* name);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

/// The temporary home the test main set up for this process ($HOME points at it).
const std::filesystem::path& testHome();

std::string readFile(const std::filesystem::path& path);
/// The permission bits of `path` itself (a symlink is not followed); fails the test when it is missing.
unsigned fileMode(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view contents);
/// Adds "onboarding_v11_seen": true and a what's-new marker past every release to the application's settings
/// file at `path` (made when missing, its other keys kept), so the application starts as for a user past the
/// first run who has seen this release's notes: a test of anything else would find the first-run or the
/// what's-new window in front of the panel.
void markFirstRunSeen(const std::filesystem::path& path);
/// The same for the settings file of the home the test runs in ($XDG_CONFIG_HOME/vidav/settings.json), which
/// an application started with the test's environment reads.
void markFirstRunSeenInThisHome();

/// A fixture file written by a real agent, from the shared fixtures folder.
std::filesystem::path sharedFixture(std::string_view relative);

/// The folder of the peers' cache (PEERS_CACHE, else /tmp/peers-cache) named `folder`, into which npm has
/// installed `package` once (a lock keeps parallel tests from installing it twice); `installed`, relative to
/// that folder, is there once it has. Absent when the install failed, with npm's words in `failure`.
/// `nodeFolder`, when given, comes first on npm's PATH: for a package whose install scripts need a newer Node
/// than the system's.
std::optional<std::filesystem::path> npmPeer(const std::string& folder, const std::string& package,
                                             const std::filesystem::path& installed, std::string& failure,
                                             const std::filesystem::path& nodeFolder = {});

} // namespace vidav::testing
