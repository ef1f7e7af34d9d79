#include "TestSupport.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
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

std::filesystem::path sharedFixture(std::string_view relative) {
    return std::filesystem::path(vidav::testing::paths::sharedFixtures) / relative;
}

} // namespace vidav::testing

// Every test process runs under its own temporary HOME, configuration folder and socket path, so no test
// can reach the real user's files or the agents' real configurations.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    vidav::testing::TemporaryDirectory home("vidav-home");
    vidav::testing::processHome = &home;
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path() / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.path() / ".local/share").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home.path() / ".local/state").c_str(), 1);
    ::setenv("VIDAV_SOCKET_PATH", (home.path() / "vidav.sock").c_str(), 1);
    ::unsetenv("VIDAV_DEBUG");
    ::unsetenv("VIDAV_SKIP");
    const int result = RUN_ALL_TESTS();
    vidav::testing::processHome = nullptr;
    return result;
}
