#include "AccessibilityBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/prctl.h>

namespace vidav::testing {
namespace {

constexpr auto a11yRootPath = "/org/a11y/atspi/accessible/root";
constexpr auto a11yAccessibleInterface = "org.a11y.atspi.Accessible";
/// A call the application's main thread does not answer in this time finds a hung application.
constexpr int a11yCallLimitMs = 10000;
/// Deeper than any view nests; a cycle in a broken tree ends here.
constexpr int a11yDepthLimit = 64;
/// AT-SPI's state bit for "showing" (ATSPI_STATE_SHOWING).
constexpr unsigned a11yShowingBit = 25;
/// ... and for "selected" (ATSPI_STATE_SELECTED).
constexpr unsigned a11ySelectedBit = 23;

} // namespace

AccessibilityBus::AccessibilityBus() {
    static std::atomic<int> serial{0};
    connectionName_ = QStringLiteral("a11y-reader-%1").arg(++serial);
    // A session bus that starts no service by itself: the desktop's own accessibility services (the bus
    // launcher, and the registry it starts, which outlives both buses) never run here.
    const std::filesystem::path config = folder_.path() / "bus.conf";
    std::string text = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:path=";
    text += (folder_.path() / "bus").string();
    text += "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            "<allow own=\"*\"/></policy></busconfig>\n";
    writeFile(config, text);
    daemon_.setProgram("dbus-daemon");
    // The address is printed once the daemon listens, so reading it is the wait for the bus.
    daemon_.setArguments(
        {"--config-file=" + QString::fromStdString(config.string()), "--nofork", "--print-address=1"});
    // Its complaints (it may not raise its file limit here) are not the test's output.
    daemon_.setStandardErrorFile(QProcess::nullDevice());
    // A test that crashes runs no destructor: the daemon goes with it.
    daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    daemon_.start();
    if (!daemon_.waitForStarted(a11yCallLimitMs))
        return;
    while (!daemon_.canReadLine() && daemon_.state() == QProcess::Running)
        daemon_.waitForReadyRead(a11yCallLimitMs);
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::connectToBus(address_, connectionName_);
    if (!bus.isConnected())
        return;
    launcher_ = std::make_unique<LauncherStandIn>(address_);
    launcher_->moveToThread(&launcherThread_);
    launcherThread_.start();
    connected_ =
        bus.registerVirtualObject("/org/a11y/bus", launcher_.get()) && bus.registerService("org.a11y.Bus");
}

AccessibilityBus::~AccessibilityBus() {
    {
        QDBusConnection bus(connectionName_);
        bus.unregisterObject("/org/a11y/bus");
    }
    QDBusConnection::disconnectFromBus(connectionName_);
    launcherThread_.quit();
    launcherThread_.wait();
    launcher_.reset();
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(a11yCallLimitMs)) {
            daemon_.kill();
            daemon_.waitForFinished(a11yCallLimitMs);
        }
    }
}

bool AccessibilityBus::LauncherStandIn::handleMessage(const QDBusMessage& message,
                                                      const QDBusConnection& connection) {
    if (message.interface() != "org.a11y.Bus" || message.member() != "GetAddress")
        return false;
    connection.send(message.createReply(address_));
    return true;
}

std::vector<std::string> AccessibilityBus::environment() const {
    return {std::string("DBUS_SESSION_BUS_ADDRESS=") + address_.toStdString(),
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
}

QStringList AccessibilityBus::connectionsOf(pid_t process) const {
    const QDBusConnection bus(connectionName_);
    const QDBusMessage names =
        bus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ListNames"),
                 QDBus::Block, a11yCallLimitMs);
    QStringList found;
    if (names.type() != QDBusMessage::ReplyMessage || names.arguments().isEmpty())
        return found;
    for (const QString& name : names.arguments().constFirst().toStringList()) {
        if (!name.startsWith(':'))
            continue;
        QDBusMessage ask =
            QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", "GetConnectionUnixProcessID");
        ask << name;
        const QDBusMessage pid = bus.call(ask, QDBus::Block, a11yCallLimitMs);
        if (pid.type() == QDBusMessage::ReplyMessage && !pid.arguments().isEmpty() &&
            pid.arguments().constFirst().toUInt() == static_cast<unsigned>(process))
            found.push_back(name);
    }
    return found;
}

std::optional<AccessibleNode> AccessibilityBus::tree(pid_t process, bool extents) const {
    if (!connected_)
        return std::nullopt;
    // The program is on the bus twice: once as a session's client, once with its tree.
    for (const QString& service : connectionsOf(process))
        if (auto root = read(service, a11yRootPath, 0, extents))
            return root;
    return std::nullopt;
}

std::optional<AccessibleNode> AccessibilityBus::read(const QString& service, const QString& path, int depth,
                                                     bool extents) const {
    const QDBusConnection bus(connectionName_);
    const auto ask = [&](const QString& interface, const QString& method,
                         const QVariantList& arguments = {}) -> std::optional<QVariant> {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
        call.setArguments(arguments);
        const QDBusMessage reply = bus.call(call, QDBus::Block, a11yCallLimitMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        return reply.arguments().constFirst();
    };

    const auto name = ask("org.freedesktop.DBus.Properties", "Get", {a11yAccessibleInterface, "Name"});
    const auto role = ask(a11yAccessibleInterface, "GetRoleName");
    const auto states = ask(a11yAccessibleInterface, "GetState");
    if (!name || !role || !states)
        return std::nullopt;
    AccessibleNode node;
    node.service = service.toStdString();
    node.path = path.toStdString();
    node.name = qvariant_cast<QDBusVariant>(*name).variant().toString().toStdString();
    node.role = role->toString().toStdString();
    // The state set: an array of 32-bit words, bit n of the whole set in word n / 32.
    // Read through a const argument: the non-const begin calls are the writing ones.
    const QDBusArgument words = qvariant_cast<QDBusArgument>(*states);
    std::vector<unsigned> bits;
    words.beginArray();
    while (!words.atEnd()) {
        unsigned word = 0;
        words >> word;
        bits.push_back(word);
    }
    words.endArray();
    node.showing = !bits.empty() && (bits[0] & (1u << a11yShowingBit)) != 0;
    node.selected = !bits.empty() && (bits[0] & (1u << a11ySelectedBit)) != 0;
    if (extents && depth > 0) {
        // On the screen (coordinate type 0): a structure of x, y, width and height. Read before the showing
        // check, since a test scrolls toward a node out of view by where it lies.
        if (const auto box = ask("org.a11y.atspi.Component", "GetExtents", {QVariant::fromValue(0u)})) {
            const QDBusArgument place = qvariant_cast<QDBusArgument>(*box);
            place.beginStructure();
            place >> node.x >> node.y >> node.width >> node.height;
            place.endStructure();
        }
    }
    // The application node has no state of its own; its windows say whether they show.
    if ((!node.showing && depth > 0) || depth >= a11yDepthLimit)
        return node;

    const auto children = ask(a11yAccessibleInterface, "GetChildren");
    if (!children)
        return node;
    // An array of (bus name, object path) references.
    const QDBusArgument references = qvariant_cast<QDBusArgument>(*children);
    references.beginArray();
    while (!references.atEnd()) {
        QString childService;
        QDBusObjectPath childPath;
        references.beginStructure();
        references >> childService >> childPath;
        references.endStructure();
        if (auto child = read(childService, childPath.path(), depth + 1, extents))
            node.children.push_back(std::move(*child));
    }
    references.endArray();
    return node;
}

std::string AccessibilityBus::description(const AccessibleNode& node) const {
    const QDBusConnection bus(connectionName_);
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromStdString(node.service),
                                                       QString::fromStdString(node.path),
                                                       "org.freedesktop.DBus.Properties", "Get");
    call << QString(a11yAccessibleInterface) << QString("Description");
    const QDBusMessage reply = bus.call(call, QDBus::Block, a11yCallLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toString().toStdString();
}

std::vector<std::string> AccessibilityBus::actions(const AccessibleNode& node) const {
    const QDBusConnection bus(connectionName_);
    const QDBusMessage call = QDBusMessage::createMethodCall(QString::fromStdString(node.service),
                                                             QString::fromStdString(node.path),
                                                             "org.a11y.atspi.Action", "GetActions");
    const QDBusMessage reply = bus.call(call, QDBus::Block, a11yCallLimitMs);
    std::vector<std::string> names;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return names;
    // An array of (name, description, key binding).
    const QDBusArgument entries = qvariant_cast<QDBusArgument>(reply.arguments().constFirst());
    entries.beginArray();
    while (!entries.atEnd()) {
        QString actionName;
        QString actionDescription;
        QString binding;
        entries.beginStructure();
        entries >> actionName >> actionDescription >> binding;
        entries.endStructure();
        names.push_back(actionName.toStdString());
    }
    entries.endArray();
    return names;
}

bool AccessibilityBus::doAction(const AccessibleNode& node, const std::string& name) const {
    const std::vector<std::string> names = actions(node);
    const auto found = std::ranges::find(names, name);
    if (found == names.end())
        return false;
    const QDBusConnection bus(connectionName_);
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromStdString(node.service),
                                                       QString::fromStdString(node.path),
                                                       "org.a11y.atspi.Action", "DoAction");
    call << static_cast<int>(found - names.begin());
    const QDBusMessage reply = bus.call(call, QDBus::Block, a11yCallLimitMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

std::vector<std::string> showingNames(const AccessibleNode& tree,
                                      const std::function<bool(const AccessibleNode&)>& keep) {
    std::vector<std::string> names;
    const std::function<void(const AccessibleNode&)> walk = [&](const AccessibleNode& node) {
        if (node.showing && (!keep || keep(node)))
            names.push_back(node.name);
        for (const AccessibleNode& child : node.children)
            walk(child);
    };
    walk(tree);
    return names;
}

} // namespace vidav::testing
