#include "ZovirOrez/Herdr/HerdrServerInfo.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

TEST(HerdrServerInfoTests, ADaemonUnlessHerdrSaysOtherwiseAndSupportedFromProtocolSeventeen) {
    const struct {
        std::int64_t protocol;
        std::map<std::string, bool> capabilities;
        bool supported;
        bool daemon;
    } cases[] = {
        {17, {}, true, true},
        {16, {{"detached_server_daemon", false}}, false, false},
        {0, {{"detached_server_daemon", true}, {"other", false}}, false, true},
        {18, {{"other", false}}, true, true},
    };
    for (const auto& c : cases) {
        const HerdrServerInfo info{"0.5.0", c.protocol, c.capabilities};
        EXPECT_EQ(info.isSupported(), c.supported) << c.protocol;
        EXPECT_EQ(info.detachedServerDaemon(), c.daemon) << c.protocol;
    }
}

} // namespace
} // namespace vidav
