// The Remote page's model for RemoteHostsPage.qml: the listed hosts as rows keyed by id (a row keeps its
// unsaved filter text while its host stays listed), the add form's check and Add, and each row's buttons.
// It follows the hosts while it lives and stops when the window's view goes.
#pragma once

#include "Vidav/Remote/RemoteHostControl.h"
#include "Vidav/SettingsUI/RemotePage.h"

#include <QAbstractListModel>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <vector>

namespace vidav {

class QmlRemoteHostsPage final : public QAbstractListModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(RemoteHostsModel)
    QML_UNCREATABLE("The settings view builds the Remote page's model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        hostID = Qt::UserRole + 1,
        name,
        target,
        status,
        failed,
        offersDisconnect,
        installing,
        message,
        cwdFilter,
    };

    QmlRemoteHostsPage(RemoteHostControl& hosts, QObject* parent = nullptr);
    ~QmlRemoteHostsPage() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(rows_.size()); }

    /// The form's fields as the page holds them: name, host, user, port, identityFile, authSocket,
    /// cwdFilter (texts) and autoConnect.
    Q_INVOKABLE bool canAdd(const QVariantMap& form) const;
    /// Adds the form's host; true when it was listed (the page then empties its form).
    Q_INVOKABLE bool add(const QVariantMap& form);

    Q_INVOKABLE void connectHost(const QString& id);
    Q_INVOKABLE void disconnectHost(const QString& id);
    Q_INVOKABLE void reconnectHost(const QString& id);
    Q_INVOKABLE void removeHost(const QString& id);
    Q_INVOKABLE void saveCwdFilter(const QString& id, const QString& draft);

Q_SIGNALS:
    void countChanged();

private:
    void refresh();
    std::optional<RemoteHostRow> row(const QString& id) const;
    /// Runs one of the row's buttons for the listed host `id`; nothing for a host no longer listed.
    void onRow(const QString& id, void (RemoteHostRow::*action)());

    RemoteHostControl& hosts_;
    RemoteHostsPage page_;
    std::vector<RemoteHost> rows_;
    RemoteHostControl::ObserverID observer_ = 0;
    /// The status lines are texts of the language in force.
    std::uint64_t languageObserver_ = 0;
};

} // namespace vidav
