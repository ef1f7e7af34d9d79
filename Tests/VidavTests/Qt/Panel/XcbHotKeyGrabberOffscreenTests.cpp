#include "Vidav/Panel/GlobalHotKeyManager.h"
#include "Vidav/Qt/Panel/XcbHotKeyGrabber.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

TEST(XcbHotKeyGrabberWithoutX11Test, RegistrationAnswersFalseAndSaysSoOnce) {
    // These tests run on Qt's offscreen platform: no X server behind it.
    XcbHotKeyGrabber grabber;
    EXPECT_FALSE(grabber.available());
    EXPECT_TRUE(grabber.keycodes(34).empty());
    ManualMainQueue queue;
    std::vector<std::string> log;
    GlobalHotKeyManager manager(grabber, queue, [&](std::string_view line) { log.emplace_back(line); });
    EXPECT_FALSE(manager.registerHotKey(34, 0xC0000, [] {}));
    EXPECT_FALSE(manager.registerHotKey(16, 0xC0000, [] {}));
    EXPECT_EQ(log.size(), 1u);
    manager.unregisterAll();
}

} // namespace
} // namespace vidav
