#include "Vidav/Settings/WebhookURL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

TEST(WebhookURL, HttpsGoesAnywhereAndPlainHttpOnlyToThisMachine) {
    struct Case {
        std::string url;
        std::optional<WebhookURLRefusal> refusal;
    };
    const std::vector<Case> cases{
        {"https://hooks.example.net/in?token=1", std::nullopt},
        {"  HTTPS://example.com \n", std::nullopt},
        {"http://127.0.0.1:8080/hooks", std::nullopt},
        {"http://127.200.3.4/", std::nullopt},
        {"http://localhost:9/x", std::nullopt},
        {"http://LocalHost/", std::nullopt},
        {"http://[::1]:9/x", std::nullopt},
        {"http://hooks.example.net/in?token=1", WebhookURLRefusal::plainHTTPOffLoopback},
        {"http://192.168.1.10:8080/", WebhookURLRefusal::plainHTTPOffLoopback},
        {"http://128.0.0.1/", WebhookURLRefusal::plainHTTPOffLoopback},
        {"http://localhost.example.net/", WebhookURLRefusal::plainHTTPOffLoopback},
        {"http://127.1/", WebhookURLRefusal::plainHTTPOffLoopback},
        {"http://[::2]/", WebhookURLRefusal::plainHTTPOffLoopback},
        {"ftp://127.0.0.1/", WebhookURLRefusal::unreadable},
        {"   ", WebhookURLRefusal::unreadable},
        {"http://user@127.0.0.1/", WebhookURLRefusal::unreadable},
    };
    for (const Case& each : cases) {
        const auto checked = checkWebhookURL(each.url);
        if (each.refusal)
            EXPECT_EQ(checked, std::unexpected(*each.refusal)) << each.url;
        else
            EXPECT_TRUE(checked.has_value()) << each.url;
    }
}

} // namespace
} // namespace vidav
