#include "AccessibilityBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <poll.h>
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
/// The nodes whose questions are out on the bus at once (five calls each): under the bus's own limit of
/// unanswered calls per connection.
constexpr std::size_t a11yNodesInFlight = 20;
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
    // The connection that carried the tree last time carries it for the process's whole life.
    if (treeOwner_ && treeOwner_->first == process)
        if (auto root = read(treeOwner_->second, extents))
            return root;
    treeOwner_.reset();
    // The program is on the bus twice: once as a session's client, once with its tree.
    for (const QString& service : connectionsOf(process))
        if (auto root = read(service, extents)) {
            treeOwner_.emplace(process, service);
            return root;
        }
    return std::nullopt;
}

std::optional<AccessibleNode> AccessibilityBus::read(const QString& rootService, bool extents) const {
    const QDBusConnection bus(connectionName_);
    // Every question about a node goes out before any answer is awaited, for a whole row of the tree at
    // once: a reader that asked and waited call by call would spend most of its time in round trips
    // between three processes, which a loaded machine makes long.
    struct Asked {
        QString service;
        QString path;
        int depth = 0;
        /// Where the node's answer goes in `nodes`, and its parent's place there (-1 for the root).
        int parent = -1;
        QDBusPendingCall name = QDBusPendingCall::fromError(QDBusError());
        QDBusPendingCall role = name;
        QDBusPendingCall states = name;
        QDBusPendingCall box = name;
        QDBusPendingCall children = name;
    };
    const auto ask = [&](const Asked& node, const QString& interface, const QString& method,
                         const QVariantList& arguments = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        call.setArguments(arguments);
        return bus.asyncCall(call, a11yCallLimitMs);
    };
    const auto answer = [](QDBusPendingCall& call) -> std::optional<QVariant> {
        call.waitForFinished();
        const QDBusMessage reply = call.reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        return reply.arguments().constFirst();
    };

    // The nodes read, in the order met (a parent before its children), each with its children's places.
    std::vector<AccessibleNode> nodes;
    std::vector<std::vector<int>> childrenOf;
    std::vector<Asked> row;
    row.push_back({.service = rootService, .path = a11yRootPath});
    while (!row.empty()) {
        std::vector<Asked> next;
        // The bus holds only so many unanswered calls of one connection; a row goes out in parts.
        for (std::size_t first = 0; first < row.size(); first += a11yNodesInFlight) {
            const std::size_t last = std::min(row.size(), first + a11yNodesInFlight);
            for (std::size_t at = first; at < last; ++at) {
                Asked& node = row[at];
                node.name =
                    ask(node, "org.freedesktop.DBus.Properties", "Get", {a11yAccessibleInterface, "Name"});
                node.role = ask(node, a11yAccessibleInterface, "GetRoleName");
                node.states = ask(node, a11yAccessibleInterface, "GetState");
                // On the screen (coordinate type 0): read whether or not the node shows, since a test
                // scrolls toward a node out of view by where it lies.
                if (extents && node.depth > 0)
                    node.box = ask(node, "org.a11y.atspi.Component", "GetExtents", {QVariant::fromValue(0u)});
                // Asked before the node is known to show, so a row costs one round trip; the answer is
                // dropped for a node that does not.
                if (node.depth < a11yDepthLimit)
                    node.children = ask(node, a11yAccessibleInterface, "GetChildren");
            }
            for (std::size_t at = first; at < last; ++at) {
                Asked& asked = row[at];
                const auto name = answer(asked.name);
                const auto role = answer(asked.role);
                const auto states = answer(asked.states);
                const auto box = extents && asked.depth > 0 ? answer(asked.box) : std::nullopt;
                const auto children = asked.depth < a11yDepthLimit ? answer(asked.children) : std::nullopt;
                // A node that does not answer is left out, and everything below it.
                if (!name || !role || !states)
                    continue;
                AccessibleNode node;
                node.service = asked.service.toStdString();
                node.path = asked.path.toStdString();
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
                if (box) {
                    // A structure of x, y, width and height.
                    const QDBusArgument place = qvariant_cast<QDBusArgument>(*box);
                    place.beginStructure();
                    place >> node.x >> node.y >> node.width >> node.height;
                    place.endStructure();
                }
                const int placed = static_cast<int>(nodes.size());
                nodes.push_back(std::move(node));
                childrenOf.emplace_back();
                if (asked.parent >= 0)
                    childrenOf[static_cast<std::size_t>(asked.parent)].push_back(placed);
                // The application node has no state of its own; its windows say whether they show.
                if ((!nodes.back().showing && asked.depth > 0) || !children)
                    continue;
                // An array of (bus name, object path) references.
                const QDBusArgument references = qvariant_cast<QDBusArgument>(*children);
                references.beginArray();
                while (!references.atEnd()) {
                    QString childService;
                    QDBusObjectPath childPath;
                    references.beginStructure();
                    references >> childService >> childPath;
                    references.endStructure();
                    next.push_back({.service = childService,
                                    .path = childPath.path(),
                                    .depth = asked.depth + 1,
                                    .parent = placed});
                }
                references.endArray();
            }
        }
        row = std::move(next);
    }
    if (nodes.empty())
        return std::nullopt;
    // Children are placed after their parents, so building from the last node up moves each finished
    // subtree into its parent.
    for (std::size_t at = nodes.size(); at-- > 0;)
        for (const int child : childrenOf[at])
            nodes[at].children.push_back(std::move(nodes[static_cast<std::size_t>(child)]));
    return std::move(nodes.front());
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

std::optional<AccessibleNode>
AccessibilityBus::restingNode(pid_t process, const std::function<bool(const AccessibleNode&)>& keep,
                              const std::function<void()>& nudge, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::optional<AccessibleNode> seen;
    auto seenSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() <= deadline) {
        if (nudge)
            nudge();
        const auto tree = this->tree(process, true);
        const auto found = tree ? showingNode(*tree, keep) : std::nullopt;
        const auto now = std::chrono::steady_clock::now();
        if (!found || found->width <= 0) {
            seen.reset();
        } else if (seen && seen->x == found->x && seen->y == found->y && seen->width == found->width &&
                   seen->height == found->height) {
            if (now - seenSince >= std::chrono::milliseconds(250))
                return found;
        } else {
            seen = found;
            seenSince = now;
        }
        ::poll(nullptr, 0, 20);
    }
    return std::nullopt;
}

std::optional<AccessibleNode> showingNode(const AccessibleNode& tree,
                                          const std::function<bool(const AccessibleNode&)>& keep) {
    if (!tree.showing)
        return std::nullopt;
    if (keep(tree))
        return tree;
    for (const AccessibleNode& child : tree.children)
        if (auto found = showingNode(child, keep))
            return found;
    return std::nullopt;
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
