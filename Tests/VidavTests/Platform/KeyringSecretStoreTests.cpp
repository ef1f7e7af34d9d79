#include "Vidav/Platform/KeyringSecretStore.h"

#include "PrivateSessionBus.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/Qt/Panel/PanelDesktop.h" // waitForLooking
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Host/SecretSettingsBackend.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>

namespace vidav {
namespace {

using testing::readFile;
using testing::TemporaryDirectory;
using testing::writeFile;

/// A real Secret Service for one test: a private session bus that starts nothing by itself, and GNOME Keyring
/// on it with a login keyring unlocked by a throwaway password (none with `loginKeyring` false: a fresh
/// daemon with no collection to write to), or the stand-in script `standIn` (in Tests/Fixtures) in its
/// place. This process talks to that bus from the start.
class PrivateKeyring {
public:
    explicit PrivateKeyring(const char* standIn = nullptr, bool loginKeyring = true) {
        if (bus_.address.empty())
            return;
        if (standIn != nullptr) {
            keyring_ = bus_.standIn(standIn);
            keyring_.closeInput();
            standInReady = keyring_.running();
            return;
        }
        std::vector<std::string> arguments{"--foreground", "--components=secrets"};
        if (loginKeyring)
            arguments.insert(arguments.begin() + 1, "--unlock");
        auto keyring = startChild({"/usr/bin/gnome-keyring-daemon", arguments, environment()},
                                  ChildOutput::nullDevice, ChildOutput::nullDevice, ChildInput::pipe);
        if (!keyring)
            return;
        keyring_ = testing::TestChild(*keyring);
        if (loginKeyring)
            (void)keyring_.write("throwaway");
        keyring_.closeInput();
    }

    const std::string& address() const { return bus_.address; }
    /// What a program needs to reach this keyring, over this process's own environment.
    std::vector<std::string> environment() const { return bus_.environment(); }
    std::filesystem::path keyringFolder() const { return bus_.folder.path() / "data" / "keyrings"; }

    /// The stand-in said it owns the keyring's name.
    bool standInReady = false;

    /// The stand-in's next line of output, waited for up to `limit`; empty when none came.
    std::string nextStandInLine(std::chrono::milliseconds limit) { return keyring_.nextLine(limit); }

private:
    testing::PrivateSessionBus bus_;
    // Ends before the bus.
    testing::TestChild keyring_;
};

TEST(KeyringSecretStoreEndToEnd, TheWebhookAddressLivesInTheDesktopKeyringAndNeverInTheSettingsFile) {
    PrivateKeyring desktop;
    ASSERT_FALSE(desktop.address().empty()) << "dbus-daemon did not start";
    auto keyring = std::make_shared<KeyringSecretStore>();
    // The keyring's daemon takes its name on the bus a moment after it starts.
    ASSERT_TRUE(testing::waitForLooking([&] { return keyring->lookup("webhookURL").available; },
                                        std::chrono::seconds(30)));
    EXPECT_EQ(keyring->lookup("webhookURL").secret, std::nullopt);

    const std::string address = "https://hooks.example.net/in?token=s3cr3t";
    TemporaryDirectory config{"vidav-keyring-settings"};
    const auto settingsPath = config.path() / "vidav" / "settings.json";
    const std::set<std::string> secretKeys{"webhookURL"};
    {
        SecretSettingsBackend settings(std::make_shared<FileSettingsBackend>(settingsPath), keyring,
                                       secretKeys);
        settings.setValue("webhookEnabled", true);
        settings.setValue("webhookURL", address);
    }
    EXPECT_EQ(readFile(settingsPath).find("s3cr3t"), std::string::npos) << readFile(settingsPath);

    // The keyring's own tool finds it, and the keyring's files on disk don't hold it in the clear.
    auto told =
        runCaptured({"/usr/bin/secret-tool", {"lookup", "name", "webhookURL"}, desktop.environment()}, 30);
    EXPECT_EQ(told.standardOutput, address) << told.standardError;
    for (const auto& entry : std::filesystem::directory_iterator(desktop.keyringFolder()))
        EXPECT_EQ(readFile(entry.path()).find("s3cr3t"), std::string::npos) << entry.path();

    SecretSettingsBackend reopened(std::make_shared<FileSettingsBackend>(settingsPath), keyring, secretKeys);
    reopened.waitUntilIdle();
    EXPECT_EQ(reopened.string("webhookURL"), address);
    EXPECT_EQ(reopened.boolean("webhookEnabled"), true);

    reopened.removeValue("webhookURL");
    reopened.waitUntilIdle();
    EXPECT_EQ(keyring->lookup("webhookURL").secret, std::nullopt);
}

TEST(KeyringWithoutLoginCollectionEndToEnd, AWriteTheKeyringRefusesIsLoggedOnce) {
    PrivateKeyring desktop(nullptr, false);
    ASSERT_FALSE(desktop.address().empty()) << "dbus-daemon did not start";
    auto keyring = std::make_shared<KeyringSecretStore>();
    ASSERT_TRUE(testing::waitForLooking([&] { return keyring->lookup("webhookURL").available; },
                                        std::chrono::seconds(30)));
    TemporaryDirectory config{"vidav-keyring-settings"};
    const auto log = config.path() / "vidav.log";
    Logger::setFile(log);
    const struct StopLog {
        ~StopLog() { Logger::setFile({}); }
    } stopLog;
    const auto settingsPath = config.path() / "vidav" / "settings.json";
    const std::set<std::string> secretKeys{"webhookURL"};
    SecretSettingsBackend settings(std::make_shared<FileSettingsBackend>(settingsPath, secretKeys), keyring,
                                   secretKeys);
    settings.waitUntilIdle();
    // The user types the address, and the keyring refuses each write of it alike.
    for (const std::string address :
         {"https://hooks.example.net/in", "https://hooks.example.net/in?token=s3cr3t"}) {
        settings.setValue("webhookURL", address);
        settings.waitUntilIdle();
    }
    EXPECT_EQ(settings.string("webhookURL"), "https://hooks.example.net/in?token=s3cr3t");
    EXPECT_TRUE(settings.keptForThisRunOnly("webhookURL"));
    const std::string lines = readFile(log);
    std::size_t refusals = 0;
    for (std::size_t at = lines.find("could not store"); at != std::string::npos;
         at = lines.find("could not store", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 1U) << lines;
    EXPECT_EQ(lines.find("s3cr3t"), std::string::npos) << "no secret in the log";
}

// Suites of their own ("EndToEnd" runs each alone in a process): libsecret keeps the bus it first reached for
// the rest of the process.
TEST(KeyringUnansweredPromptEndToEnd, HoldsNeitherTheSettingsNorTheQuit) {
    PrivateKeyring desktop("secret-service-unanswered-prompt.py");
    ASSERT_TRUE(desktop.standInReady) << "the stand-in keyring did not start";
    auto keyring = std::make_shared<KeyringSecretStore>();
    const std::string address = "https://hooks.example.net/in?token=s3cr3t";
    TemporaryDirectory config{"vidav-keyring-settings"};
    const auto settingsPath = config.path() / "vidav" / "settings.json";
    const std::set<std::string> secretKeys{"webhookURL"};
    auto settings = std::make_unique<SecretSettingsBackend>(
        std::make_shared<FileSettingsBackend>(settingsPath, secretKeys), keyring, secretKeys,
        std::chrono::milliseconds{500});
    settings->waitUntilIdle();
    settings->setValue("webhookURL", address);
    settings->setValue("webhookEnabled", true);
    EXPECT_EQ(settings->string("webhookURL"), address) << "readable at once, whatever the keyring does";
    ASSERT_EQ(desktop.nextStandInLine(std::chrono::seconds{30}), "prompted")
        << "the keyring's write waits behind the unlock prompt";
    const auto started = std::chrono::steady_clock::now();
    settings.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds{3});
    EXPECT_EQ(readFile(settingsPath).find("s3cr3t"), std::string::npos) << readFile(settingsPath);
}

TEST(KeyringWithoutSessionBusEndToEnd,
     TheSettingsFileWrittenKeepsOnlyItsOlderClearCopyWhichTheNextStartReads) {
    // No bus at all: the keyring cannot be reached, as on a desktop session without one.
    TemporaryDirectory nowhere{"vidav-no-bus"};
    const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (nowhere.path() / "bus").string()).c_str(), 1);
    auto keyring = std::make_shared<KeyringSecretStore>();
    EXPECT_FALSE(keyring->lookup("webhookURL").available);

    const std::string address = "https://hooks.example.net/in?token=s3cr3t";
    TemporaryDirectory config{"vidav-keyring-settings"};
    const auto settingsPath = config.path() / "vidav" / "settings.json";
    std::filesystem::create_directories(settingsPath.parent_path());
    writeFile(settingsPath, R"({"webhookURL":")" + address + R"(","webhookEnabled":true})");
    const std::set<std::string> secretKeys{"webhookURL"};
    {
        SecretSettingsBackend settings(std::make_shared<FileSettingsBackend>(settingsPath, secretKeys),
                                       keyring, secretKeys);
        settings.waitUntilIdle();
        EXPECT_EQ(settings.string("webhookURL"), address);
        EXPECT_TRUE(settings.keptForThisRunOnly("webhookURL"));
        // What a start-up migration does: a key of its own, and the file written anew, the older copy in the
        // clear as it was (the keyring cannot take it), and never a value typed since.
        settings.setValue("terminalSectionMigrated", true);
        EXPECT_NE(readFile(settingsPath).find("s3cr3t"), std::string::npos) << readFile(settingsPath);
        settings.setValue("webhookURL", std::string("https://hooks.example.net/in?token=typed"));
        EXPECT_EQ(readFile(settingsPath).find("typed"), std::string::npos) << readFile(settingsPath);
    }
    {
        SecretSettingsBackend restarted(std::make_shared<FileSettingsBackend>(settingsPath, secretKeys),
                                        keyring, secretKeys);
        restarted.waitUntilIdle();
        EXPECT_EQ(restarted.string("webhookURL"), address) << "the next start still has the address";
    }
    if (saved)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace
} // namespace vidav
