#include "ZovirOrez/Host/HostInputs.h"

#include "ZovirOrez/Support/Text.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <pwd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vidav {
namespace {

using testing::ScopedVariable;

/// Leaves the process-wide host inputs as it found them.
class HostInputsTests : public ::testing::Test {
protected:
    void SetUp() override { VidavHome::setCurrent(std::nullopt); }
    void TearDown() override {
        VidavHome::setCurrent(std::nullopt);
        setCustomCLIConfigsProvider([]() -> std::optional<std::string> { return std::nullopt; });
    }
    ScopedVariable restoreHome_{"HOME"};
};

std::string passwordDatabaseHome() {
    struct passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "/";
}

TEST_F(HostInputsTests, HomeIsStandardizedAndComparedOverBothTexts) {
    const VidavHome home("/home/u/");
    EXPECT_EQ(home.path, "/home/u/");
    EXPECT_EQ(home.standardizedPath, "/home/u");
    EXPECT_NE(home, VidavHome("/home/u"));
    EXPECT_EQ(home, VidavHome("/home/u/", "/home/u"));
    EXPECT_EQ(VidavHome("/a/./b/../c//").standardizedPath, "/a/c");

    ::setenv("HOME", "/home/me", 1);
    EXPECT_EQ(VidavHome("~/work/").standardizedPath, "/home/me/work");
    EXPECT_EQ(VidavHome("x", "y").standardizedPath, "y");
}

TEST_F(HostInputsTests, SystemHomeFallsBackFromTheEnvironmentToThePasswordDatabase) {
    ::setenv("HOME", "/tmp/some/../home//", 1);
    EXPECT_EQ(VidavHome::system(), VidavHome("/tmp/some/../home//", "/tmp/home"));

    const std::string fromDatabase = passwordDatabaseHome();
    for (const char* unusable : {"", "relative/home", "~"}) {
        ::setenv("HOME", unusable, 1);
        EXPECT_EQ(VidavHome::system().path, fromDatabase) << '"' << unusable << '"';
    }
    ::unsetenv("HOME");
    const VidavHome home = VidavHome::system();
    EXPECT_EQ(home.path, fromDatabase);
    EXPECT_EQ(home.standardizedPath, standardizedPath(fromDatabase, ""));
    EXPECT_EQ(VidavHome("~").standardizedPath, home.standardizedPath);
}

TEST(PasswordFileHome, TheFirstEntryOfTheNumericIdGivesItsHome) {
    const std::string file = "# local accounts\n"
                             "root:x:0:0:root:/root:/bin/bash\n"
                             "+nis-user:x:1000:1000::/nis/home:/bin/sh\n"
                             "-excluded:x:1000:1000::/excluded:/bin/sh\n"
                             "short:x:1000:1000\n"
                             "named:x:1000x:1000::/not/numeric:/bin/sh\n"
                             "hundred:x:100:100::/home/hundred:/bin/sh\n"
                             "ten:x:10:10::/home/ten:/bin/sh\n"
                             "noshell:x:1000:1000::/home/noshell\n"
                             "again:x:1000:1000::/home/again:/bin/sh\n"
                             "homeless:x:2000:2000:::/bin/sh\n"
                             "windows:x:3000:3000::/home/windows:/bin/sh\r\n"
                             "last:x:4000:4000::/home/last:/bin/sh";
    const struct {
        unsigned long uid;
        std::optional<std::string> home;
    } cases[] = {
        {0, "/root"},
        {10, "/home/ten"}, // not the entry of 100 before it
        {100, "/home/hundred"},
        {1, std::nullopt},       // no entry: the ids that begin with 1 are others'
        {1000, "/home/noshell"}, // not the network lines, the short one or a non-numeric id
        {2000, std::nullopt},    // an entry without a home
        {3000, "/home/windows"}, // a carriage return ends the shell, not the home
        {4000, "/home/last"},    // the last line needs no line feed
        {65534, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(homeInPasswordFile(file, c.uid), c.home) << c.uid;
    EXPECT_EQ(homeInPasswordFile("", 0), std::nullopt);
    EXPECT_EQ(homeInPasswordFile("\n\n:::\n", 0), std::nullopt);
}

TEST_F(HostInputsTests, CurrentHomeIsFixedByTheFirstReadUntilReplaced) {
    ::setenv("HOME", "/home/first", 1);
    EXPECT_EQ(VidavHome::current().path, "/home/first");
    ::setenv("HOME", "/home/second", 1);
    EXPECT_EQ(VidavHome::current().path, "/home/first") << "the first read stored the system home";

    VidavHome::setCurrent(VidavHome("/tmp/override/"));
    EXPECT_EQ(VidavHome::current(), VidavHome("/tmp/override/"));

    VidavHome::setCurrent(std::nullopt);
    EXPECT_EQ(VidavHome::current().path, "/home/second");
}

TEST_F(HostInputsTests, OverridesAreSeenByReadersOnOtherThreads) {
    VidavHome::setCurrent(VidavHome("/home/a"));
    std::optional<VidavHome> seen;
    std::thread([&] { seen = VidavHome::current(); }).join();
    EXPECT_EQ(seen, VidavHome("/home/a"));

    // Writers and readers at once: every read is one whole home that some writer stored, and the last write
    // wins. (Run under ThreadSanitizer to check the locking; here AddressSanitizer checks no read is torn.)
    const std::vector<VidavHome> homes = {VidavHome("/home/a"), VidavHome("/home/b/"), VidavHome("/home/c")};
    std::atomic<bool> stop{false};
    std::atomic<int> badReads{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const VidavHome home = VidavHome::current();
                if (std::find(homes.begin(), homes.end(), home) == homes.end())
                    ++badReads;
                const auto provider = customCLIConfigsProvider();
                const auto bytes = provider();
                if (bytes && *bytes != "[]" && *bytes != "[1]")
                    ++badReads;
            }
        });
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            VidavHome::setCurrent(homes[static_cast<std::size_t>(i) % homes.size()]);
            const std::string bytes = i % 2 ? "[]" : "[1]";
            setCustomCLIConfigsProvider([bytes] { return std::optional<std::string>(bytes); });
        }
        VidavHome::setCurrent(homes.back());
    });
    writer.join();
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(badReads.load(), 0);

    std::thread([&] { seen = VidavHome::current(); }).join();
    EXPECT_EQ(seen, homes.back());
}

TEST_F(HostInputsTests, CustomConfigsProvider) {
    EXPECT_EQ(customCLIConfigsProvider()(), std::nullopt)
        << "nothing until the application installs a provider";

    setCustomCLIConfigsProvider([] { return std::optional<std::string>("[{\"name\":\"x\"}]"); });
    const CustomCLIConfigsProvider installed = customCLIConfigsProvider();
    EXPECT_EQ(installed(), "[{\"name\":\"x\"}]");

    setCustomCLIConfigsProvider([] { return std::optional<std::string>("replaced"); });
    EXPECT_EQ(installed(), "[{\"name\":\"x\"}]") << "a provider read earlier stays the one it was";
    EXPECT_EQ(customCLIConfigsProvider()(), "replaced");

    // The provider is called outside the lock, so it may read host inputs, this one included, without
    // deadlocking.
    setCustomCLIConfigsProvider([] {
        const CustomCLIConfigsProvider self = customCLIConfigsProvider();
        return std::optional<std::string>(self ? VidavHome::current().path : "");
    });
    VidavHome::setCurrent(VidavHome("/home/p"));
    EXPECT_EQ(customCLIConfigsProvider()(), "/home/p");

    setCustomCLIConfigsProvider(nullptr);
    EXPECT_EQ(customCLIConfigsProvider()(), std::nullopt) << "an empty provider yields nothing";
}

TEST_F(HostInputsTests, ClockReadsItsFunctionOnEachCall) {
    int reads = 0;
    const VidavClock clock{[&] { return TimePoint{std::chrono::seconds(++reads)}; }};
    EXPECT_EQ(clock(), TimePoint{std::chrono::seconds(1)});
    EXPECT_EQ(clock.read(), TimePoint{std::chrono::seconds(2)});

    const TimePoint before = std::chrono::system_clock::now();
    const TimePoint now = VidavClock::system()();
    EXPECT_LE(before, now);
}

} // namespace
} // namespace vidav
