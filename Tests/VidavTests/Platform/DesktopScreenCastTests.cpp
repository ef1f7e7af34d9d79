// The desktop's screencasts: what the introspection of GNOME's ScreenCast service says, and the reading of it
// over a session bus of the test's own, with a stand-in of the service made with GDBus as Mutter's is, whose
// sessions start and stop; the quiet state as the application wires it holds the screen shared meanwhile.
#include "Vidav/Platform/DesktopScreenCast.h"

#include "PrivateSessionBus.h"
#include "TestSupport.h"
#include "Vidav/Settings/SettingsManager.h"
#include "Vidav/Visibility/DesktopQuietState.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace vidav {
namespace {

using DesktopScreenCast::State;

/// The introspection of an object as GDBus answers it: the standard interfaces, `interfaces`, then a node for
/// each of `children`.
std::string gdbusIntrospection(const std::string& interfaces, const std::string& children) {
    return "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
           "                      \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
           "<!-- GDBus 2.74.6 -->\n<node>\n"
           "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
           "    <method name=\"Introspect\">\n"
           "      <arg type=\"s\" name=\"xml_data\" direction=\"out\"/>\n"
           "    </method>\n"
           "  </interface>\n"
           "  <interface name=\"org.freedesktop.DBus.Peer\">\n"
           "    <method name=\"Ping\"/>\n"
           "  </interface>\n" +
           interfaces + children + "</node>\n";
}

const std::string screenCastInterface = "  <interface name=\"org.gnome.Mutter.ScreenCast\">\n"
                                        "    <method name=\"CreateSession\">\n"
                                        "      <arg type=\"a{sv}\" name=\"properties\" direction=\"in\">\n"
                                        "      </arg>\n"
                                        "      <arg type=\"o\" name=\"session_path\" direction=\"out\">\n"
                                        "      </arg>\n"
                                        "    </method>\n"
                                        "    <property type=\"i\" name=\"Version\" access=\"read\">\n"
                                        "    </property>\n"
                                        "  </interface>\n";

TEST(DesktopScreenCast, ASessionChildOfMuttersServiceIsAScreencastAndAnythingElseIsUnreadable) {
    const struct {
        const char* what;
        std::optional<std::string> introspection;
        State state;
    } cases[] = {
        {"no answer", std::nullopt, {false, false}},
        {"the service with nothing cast", gdbusIntrospection(screenCastInterface, ""), {false, true}},
        {"a portal's screen share",
         gdbusIntrospection(screenCastInterface, "  <node name=\"Stream\"/>\n  <node name=\"Session\"/>\n"),
         {true, true}},
        {"a session before its stream",
         gdbusIntrospection(screenCastInterface, "  <node name=\"Session\"/>\n"),
         {true, true}},
        {"a stream left of no session",
         gdbusIntrospection(screenCastInterface, "  <node name=\"Stream\"/>\n"),
         {false, true}},
        {"another object under the name",
         gdbusIntrospection("", "  <node name=\"Session\"/>\n"),
         {false, false}},
        {"not introspection", std::string("Session"), {false, false}},
        {"a cut document", gdbusIntrospection(screenCastInterface, "").substr(0, 400), {false, false}},
        {"empty", std::string(), {false, false}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(DesktopScreenCast::state(each.introspection), each.state) << each.what;
}

// A suite of its own ("EndToEnd" runs each alone in a process): GLib keeps the bus it reached while anything
// holds it.
TEST(DesktopScreenCastEndToEnd, TheServicesSessionsAreReadOffTheSessionBusAsTheyStartAndStop) {
    testing::PrivateSessionBus bus;
    ASSERT_FALSE(bus.address.empty()) << "dbus-daemon did not start";
    EXPECT_EQ(DesktopScreenCast::state(DesktopScreenCast::introspect()), (State{false, false}))
        << "no such service on the bus";

    testing::TestChild mutter = bus.standIn("screencast-stub.py");
    ASSERT_TRUE(mutter.running()) << "the stand-in did not start";
    const auto read = [] { return DesktopScreenCast::state(DesktopScreenCast::introspect()); };
    EXPECT_EQ(read(), (State{false, true}));

    // The quiet state as the application builds it, with only sharing quiet on.
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    SettingsManager::registerDefaults(settings);
    settings.setValue("quietWhileScreenShared", true);
    QuietState quiet(queue, settings, DesktopQuietState::services());
    quiet.start();
    EXPECT_EQ(quiet.reasons(), std::set<QuietState::Reason>{});
    EXPECT_TRUE(quiet.screenCastReadable());

    ASSERT_TRUE(mutter.carryOut("share"));
    EXPECT_EQ(read(), (State{true, true}));
    ASSERT_TRUE(mutter.carryOut("share"));
    ASSERT_TRUE(mutter.carryOut("stop"));
    EXPECT_EQ(read(), (State{true, true})) << "one of two stopped";
    queue.advance(std::chrono::seconds(5));
    EXPECT_EQ(quiet.reasons(), std::set<QuietState::Reason>{QuietState::Reason::screenShared});
    EXPECT_EQ(quiet.sharingAppName(), std::nullopt) << "a screencast names no program";
    ASSERT_TRUE(mutter.carryOut("stop"));
    EXPECT_EQ(read(), (State{false, true}));
    queue.advance(std::chrono::seconds(5));
    EXPECT_EQ(quiet.reasons(), std::set<QuietState::Reason>{});

    ASSERT_TRUE(mutter.carryOut("share"));
    ASSERT_TRUE(mutter.carryOut("vanish"));
    EXPECT_EQ(read(), (State{false, false})) << "the service left the bus";
    quiet.recompute();
    EXPECT_EQ(quiet.reasons(), std::set<QuietState::Reason>{});
    EXPECT_FALSE(quiet.screenCastReadable());
}

} // namespace
} // namespace vidav
