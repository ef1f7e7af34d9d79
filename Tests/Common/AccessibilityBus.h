// Another process's accessibility tree, read as a screen reader reads it: over a private D-Bus daemon of the
// test's own that is both the program's session bus and its accessibility bus, on which Qt's AT-SPI bridge
// puts the tree of a program started with `environment()`. For the tests that check what the real
// application shows by its texts, not only by its pixels.
#pragma once

#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace vidav::testing {

/// One node of the tree as the bridge gives it.
struct AccessibleNode {
    /// AT-SPI's role name: "application", "frame", "push button", "label", "heading" …
    std::string role;
    std::string name;
    /// On screen now: the item and everything above it are visible.
    bool showing = false;
    /// Marked as selected (a filter that is on, a chosen item).
    bool selected = false;
    /// Where it shows on the screen, in the screen's pixels; read only when asked for, else empty.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<AccessibleNode> children;
    /// Where the node lives on the bus, for `description`, `actions` and `doAction`.
    std::string service;
    std::string path;
};

class AccessibilityBus {
public:
    /// Starts the bus; `started()` says whether it came up.
    AccessibilityBus();
    /// Stops the bus (and with it every connection to it). Neither copied nor moved: its daemon and thread
    /// are its own.
    ~AccessibilityBus();

    bool started() const { return connected_; }

    /// The entries of a Qt program's environment that make its bridge put the program's tree on this bus at
    /// start-up: the bus as its session bus, where this object answers for the desktop's accessibility bus
    /// launcher, and accessibility on whatever a screen reader's setting says.
    std::vector<std::string> environment() const;

    /// The tree `process` shows on the bus now, from its application node down; the children of a node that
    /// is not showing are left out. Absent while the process has no tree there (not yet started, or gone).
    /// With `extents`, each showing node's place on the screen too (one more call per node).
    std::optional<AccessibleNode> tree(pid_t process, bool extents = false) const;

    /// The first showing node of `process`'s tree (with places on the screen) that `keep` takes, once looks
    /// for a quarter of a second find it in one place and size: a loaded application may still be moving it,
    /// and a click at a place seen once can land beside it. `nudge` runs before each look. Absent when no
    /// such node comes to rest within `limit`.
    std::optional<AccessibleNode>
    restingNode(pid_t process, const std::function<bool(const AccessibleNode&)>& keep,
                const std::function<void()>& nudge = {},
                std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

    /// The node's description, what a screen reader reads after its name; empty when it has none.
    std::string description(const AccessibleNode& node) const;
    /// The names of the actions the node offers, in order.
    std::vector<std::string> actions(const AccessibleNode& node) const;
    /// Performs the node's action named `name`; false when it has no such action or the call failed.
    bool doAction(const AccessibleNode& node, const std::string& name) const;

private:
    /// The bus names of `process`'s connections.
    QStringList connectionsOf(pid_t process) const;
    /// The tree `service` shows from its application node down; absent when that node does not answer.
    std::optional<AccessibleNode> read(const QString& service, bool extents) const;

    /// Answers the bridge's question for the accessibility bus's address ("org.a11y.Bus" GetAddress) with
    /// this bus's own, on a thread of its own, since a test may wait without running Qt's events.
    class LauncherStandIn final : public QDBusVirtualObject {
    public:
        explicit LauncherStandIn(QString address) : address_(std::move(address)) {}
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
        QString introspect(const QString&) const override { return {}; }

    private:
        QString address_;
    };

    TemporaryDirectory folder_{"vidav-a11y-bus"};
    QProcess daemon_;
    QThread launcherThread_;
    std::unique_ptr<LauncherStandIn> launcher_;
    QString address_;
    QString connectionName_;
    bool connected_ = false;
    /// The process whose tree was read last and the connection that carried it.
    mutable std::optional<std::pair<pid_t, QString>> treeOwner_;
};

/// The first showing node of `tree`, depth first, that `keep` takes; the children of a node that is not
/// showing are passed over.
std::optional<AccessibleNode> showingNode(const AccessibleNode& tree,
                                          const std::function<bool(const AccessibleNode&)>& keep);

/// The names of the showing nodes of `tree`, depth first, that `keep` takes (all when absent).
std::vector<std::string> showingNames(const AccessibleNode& tree,
                                      const std::function<bool(const AccessibleNode&)>& keep = {});

} // namespace vidav::testing
