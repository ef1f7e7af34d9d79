#include "ZovirOrez/Host/SecretSettingsBackend.h"

#include "TestSupport.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>

namespace vidav {
namespace {

using testing::readFile;
using testing::TemporaryDirectory;
using testing::writeFile;

/// A keyring in memory that can be switched off, and whose first read can be held until the test lets it go.
class KeyringInMemory final : public SecretStore {
public:
    Lookup lookup(const std::string& name) override {
        std::unique_lock lock(mutex_);
        gateOpened_.wait(lock, [this] { return !holdReads_; });
        if (!available)
            return {};
        auto found = secrets.find(name);
        return {.available = true,
                .secret = found == secrets.end() ? std::nullopt : std::optional(found->second)};
    }
    bool store(const std::string& name, const std::string& secret) override {
        std::unique_lock lock(mutex_);
        // As a keyring waiting for the user to unlock it, in a prompt nobody answers.
        gateOpened_.wait(lock, [this] { return !holdWrites_; });
        if (available)
            secrets[name] = secret;
        return available;
    }
    bool remove(const std::string& name) override {
        std::lock_guard lock(mutex_);
        if (available)
            secrets.erase(name);
        return available;
    }
    void holdReads() {
        std::lock_guard lock(mutex_);
        holdReads_ = true;
    }
    void releaseReads() {
        {
            std::lock_guard lock(mutex_);
            holdReads_ = false;
        }
        gateOpened_.notify_all();
    }
    void holdWrites() {
        std::lock_guard lock(mutex_);
        holdWrites_ = true;
    }
    void releaseWrites() {
        {
            std::lock_guard lock(mutex_);
            holdWrites_ = false;
        }
        gateOpened_.notify_all();
    }

    // Read and set by the test only while the backend's worker is idle or held.
    bool available = true;
    std::map<std::string, std::string> secrets;

private:
    std::mutex mutex_;
    std::condition_variable gateOpened_;
    bool holdReads_ = false;
    bool holdWrites_ = false;
};

class SecretSettingsBackendTests : public ::testing::Test {
protected:
    std::shared_ptr<SecretSettingsBackend>
    open(std::chrono::milliseconds quitWait = SecretSettingsBackend::defaultQuitWait) {
        const std::set<std::string> secrets{"webhookURL"};
        return std::make_shared<SecretSettingsBackend>(std::make_shared<FileSettingsBackend>(path, secrets),
                                                       keyring, secrets, quitWait);
    }
    void writeOlderFile() {
        std::filesystem::create_directories(path.parent_path());
        writeFile(path, JSONValue{{"webhookURL", address}, {"webhookEnabled", true}}.dump());
    }
    std::string fileText() const { return std::filesystem::exists(path) ? readFile(path) : ""; }

    TemporaryDirectory folder{"vidav-secret-settings"};
    std::filesystem::path path = folder.path() / "vidav" / "settings.json";
    std::shared_ptr<KeyringInMemory> keyring = std::make_shared<KeyringInMemory>();
    const std::string address = "https://hooks.example.net/in?token=s3cr3t";
};

TEST_F(SecretSettingsBackendTests,
       ASecretGoesToTheKeyringAndComesBackAfterARestartWhileOtherKeysStayInTheFile) {
    {
        auto settings = open();
        settings->setValue("webhookURL", address);
        settings->setValue("webhookEnabled", true);
        EXPECT_EQ(settings->string("webhookURL"), address) << "readable at once";
        settings->waitUntilIdle();
    }
    EXPECT_EQ(keyring->secrets.at("webhookURL"), address);
    EXPECT_EQ(fileText().find("s3cr3t"), std::string::npos) << fileText();
    EXPECT_EQ(parseJSON(fileText()).value(), (JSONValue{{"webhookEnabled", true}}));

    // The keyring's first read waits until the observer is in: on a busy machine it could answer first.
    keyring->holdReads();
    auto reopened = open();
    int heard = 0;
    reopened->observeKey("webhookURL", [&] { ++heard; });
    keyring->releaseReads();
    reopened->waitUntilIdle();
    EXPECT_EQ(reopened->string("webhookURL"), address);
    EXPECT_EQ(heard, 1) << "observers hear when the secret arrives from the keyring";
    EXPECT_EQ(reopened->boolean("webhookEnabled"), true);

    reopened->removeValue("webhookURL");
    reopened->waitUntilIdle();
    EXPECT_FALSE(keyring->secrets.contains("webhookURL"));
    EXPECT_EQ(reopened->storedValue("webhookURL"), std::nullopt);
}

TEST_F(SecretSettingsBackendTests,
       ASecretAnOlderVersionWroteInTheClearMovesToTheKeyringOnlyWhenTheKeyringTakesIt) {
    writeOlderFile();

    keyring->available = false;
    {
        auto settings = open();
        settings->waitUntilIdle();
        EXPECT_EQ(settings->string("webhookURL"), address) << "still in force without a keyring";
    }
    EXPECT_NE(fileText().find("s3cr3t"), std::string::npos) << "nothing is lost while no keyring answers";

    keyring->available = true;
    auto settings = open();
    EXPECT_EQ(settings->string("webhookURL"), address) << "in force before the move too";
    settings->waitUntilIdle();
    EXPECT_EQ(keyring->secrets.at("webhookURL"), address);
    EXPECT_EQ(fileText().find("s3cr3t"), std::string::npos) << fileText();
    EXPECT_EQ(settings->boolean("webhookEnabled"), true);
    EXPECT_EQ(settings->string("webhookURL"), address);
}

TEST_F(SecretSettingsBackendTests, WithoutAKeyringASecretLastsThisRunAndNeverReachesTheFile) {
    keyring->available = false;
    {
        auto settings = open();
        settings->setValue("webhookURL", address);
        settings->setValue("webhookURL", JSONValue(42)); // no text: dropped
        settings->waitUntilIdle();
        EXPECT_EQ(settings->string("webhookURL"), address);
    }
    EXPECT_EQ(fileText().find("s3cr3t"), std::string::npos);
    // The next run cannot read it: it says so until something is set, and of the secret keys only.
    const auto relaunched = open();
    relaunched->waitUntilIdle();
    EXPECT_EQ(relaunched->storedValue("webhookURL"), std::nullopt);
    EXPECT_TRUE(relaunched->unreadableForThisRun("webhookURL"));
    EXPECT_FALSE(relaunched->unreadableForThisRun("webhookEnabled"));
    relaunched->setValue("webhookURL", address);
    EXPECT_FALSE(relaunched->unreadableForThisRun("webhookURL"));
    keyring->available = true;
    const auto withKeyring = open();
    withKeyring->waitUntilIdle();
    EXPECT_FALSE(withKeyring->unreadableForThisRun("webhookURL")) << "the keyring answered: it holds none";
}

TEST_F(SecretSettingsBackendTests,
       TheFileRewrittenWhileTheKeyringIsAwayKeepsTheOlderClearCopyUntilItTakesIt) {
    writeOlderFile();
    keyring->available = false;
    {
        keyring->holdReads();
        auto settings = open();
        int heard = 0;
        settings->observeKey("webhookURL", [&] { ++heard; });
        keyring->releaseReads();
        settings->waitUntilIdle();
        EXPECT_TRUE(settings->keptForThisRunOnly("webhookURL"));
        EXPECT_FALSE(settings->keptForThisRunOnly("webhookEnabled"));
        EXPECT_EQ(heard, 1) << "whoever shows the secret hears that it will not outlast the run";

        // A migration adds its key: the file is written anew, the older copy in it as it was.
        settings->setValue("terminalSectionMigrated", true);
        EXPECT_EQ(parseJSON(fileText()).value(),
                  (JSONValue{
                      {"webhookURL", address}, {"webhookEnabled", true}, {"terminalSectionMigrated", true}}));
        EXPECT_EQ(settings->string("webhookURL"), address);
    }
    {
        const auto restarted = open();
        restarted->waitUntilIdle();
        EXPECT_EQ(restarted->string("webhookURL"), address) << "nothing is lost at the next start";
    }
    keyring->available = true;
    auto settings = open();
    settings->waitUntilIdle();
    EXPECT_EQ(keyring->secrets.at("webhookURL"), address);
    EXPECT_EQ(fileText().find("s3cr3t"), std::string::npos) << fileText();
}

TEST_F(SecretSettingsBackendTests, AValueTypedWhileTheKeyringIsAwayLeavesTheClearCopyUntilTheKeyringTakesIt) {
    writeOlderFile();
    keyring->available = false;
    auto settings = open();
    settings->waitUntilIdle();
    const std::string typed = "https://hooks.example.net/in?token=n3w";
    settings->setValue("webhookURL", typed);
    settings->waitUntilIdle();
    EXPECT_EQ(settings->string("webhookURL"), typed);
    EXPECT_TRUE(settings->keptForThisRunOnly("webhookURL"));
    EXPECT_NE(fileText().find("s3cr3t"), std::string::npos)
        << "the older copy stays until the keyring holds one";
    EXPECT_EQ(fileText().find("n3w"), std::string::npos) << fileText();

    keyring->available = true;
    settings->setValue("webhookURL", typed);
    settings->waitUntilIdle();
    EXPECT_EQ(keyring->secrets.at("webhookURL"), typed);
    EXPECT_FALSE(settings->keptForThisRunOnly("webhookURL"));
    EXPECT_EQ(fileText().find("s3cr3t"), std::string::npos) << fileText();
    const auto reopened = open();
    reopened->waitUntilIdle();
    EXPECT_EQ(reopened->string("webhookURL"), typed);
}

TEST_F(SecretSettingsBackendTests, QuittingDoesNotWaitForAKeyringThatNeverAnswers) {
    auto settings = open(std::chrono::milliseconds{200});
    settings->waitUntilIdle();
    keyring->holdWrites();
    settings->setValue("webhookURL", address);
    const auto started = std::chrono::steady_clock::now();
    settings.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds{2});
    EXPECT_EQ(fileText().find("s3cr3t"), std::string::npos);
    // The write left behind finishes once the keyring answers, with nobody left to tell.
    keyring->releaseWrites();
}

TEST_F(SecretSettingsBackendTests, QuittingWithNothingToWriteWaitsForNoReadTheKeyringHolds) {
    // The launch's read waits on an unlock prompt nobody answers; nothing was changed, so nothing is saved.
    keyring->holdReads();
    auto settings = open(std::chrono::hours{1});
    auto quit = std::async(std::launch::async, [&settings] { settings.reset(); });
    const bool quitAtOnce = quit.wait_for(std::chrono::seconds{30}) == std::future_status::ready;
    keyring->releaseReads();
    quit.wait();
    EXPECT_TRUE(quitAtOnce) << "the quit waited for a read";
}

TEST_F(SecretSettingsBackendTests, AChangeMadeWhileTheKeyringIsStillBeingReadWins) {
    keyring->secrets["webhookURL"] = "https://old.example.net/";
    keyring->holdReads();
    auto settings = open();
    settings->setValue("webhookURL", address);
    keyring->releaseReads();
    settings->waitUntilIdle();
    EXPECT_EQ(settings->string("webhookURL"), address);
    EXPECT_EQ(keyring->secrets.at("webhookURL"), address);
}

} // namespace
} // namespace vidav
