#include "ZovirOrez/Host/SecretSettingsBackend.h"

#include "TestSupport.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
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
        std::lock_guard lock(mutex_);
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

    // Read and set by the test only while the backend's worker is idle or held.
    bool available = true;
    std::map<std::string, std::string> secrets;

private:
    std::mutex mutex_;
    std::condition_variable gateOpened_;
    bool holdReads_ = false;
};

class SecretSettingsBackendTests : public ::testing::Test {
protected:
    std::shared_ptr<SecretSettingsBackend> open() {
        auto backend = std::make_shared<SecretSettingsBackend>(std::make_shared<FileSettingsBackend>(path),
                                                               keyring, std::set<std::string>{"webhookURL"});
        return backend;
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

    auto reopened = open();
    int heard = 0;
    reopened->observeKey("webhookURL", [&] { ++heard; });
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
    std::filesystem::create_directories(path.parent_path());
    writeFile(path, JSONValue{{"webhookURL", address}, {"webhookEnabled", true}}.dump());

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
    EXPECT_EQ(open()->storedValue("webhookURL"), std::nullopt);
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
