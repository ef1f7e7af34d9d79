#include "Vidav/Qt/SettingsUI/QmlRemoteHostsPage.h"

#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Support/UUID.h"

#include <algorithm>

namespace vidav {
namespace {

RemoteHostForm remoteFormOf(const QVariantMap& fields) {
    const auto text = [&](const char* key) { return fields.value(key).toString().toStdString(); };
    RemoteHostForm form;
    form.name = text("name");
    form.host = text("host");
    form.user = text("user");
    form.port = text("port");
    form.identityFile = text("identityFile");
    form.authSocket = text("authSocket");
    form.cwdFilter = text("cwdFilter");
    form.autoConnect = fields.value("autoConnect").toBool();
    return form;
}

} // namespace

QmlRemoteHostsPage::QmlRemoteHostsPage(RemoteHostControl& hosts, QObject* parent)
    : QAbstractListModel(parent), hosts_(hosts), page_(hosts, [] { return makeUUIDString(); }),
      rows_(hosts.hosts()) {
    observer_ = hosts_.addObserver([this] { refresh(); });
    languageObserver_ = L10n::shared().addObserver([this] {
        if (!rows_.empty())
            Q_EMIT dataChanged(index(0), index(count() - 1), {status});
    });
}

QmlRemoteHostsPage::~QmlRemoteHostsPage() {
    hosts_.removeObserver(observer_);
    L10n::shared().removeObserver(languageObserver_);
}

int QmlRemoteHostsPage::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant QmlRemoteHostsPage::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const RemoteHostRow shown(hosts_, rows_[static_cast<std::size_t>(index.row())]);
    const auto qt = [](const std::string& text) { return QString::fromStdString(text); };
    switch (role) {
    case hostID:
        return qt(shown.host().id);
    case name:
        return qt(shown.host().name);
    case target:
        return qt(shown.target());
    case status:
        return qt(shown.statusLine(L10n::shared()));
    case failed:
        return hosts_.connectionStatus(shown.host().id).kind == ForwardStatus::Kind::failed;
    case offersDisconnect:
        return shown.offersDisconnect();
    case installing:
        return shown.installing();
    case message:
        return qt(shown.message());
    case cwdFilter:
        return qt(shown.host().cwdFilter);
    default:
        return {};
    }
}

QHash<int, QByteArray> QmlRemoteHostsPage::roleNames() const {
    return {{hostID, "hostID"},         {name, "name"},       {target, "target"},
            {status, "status"},         {failed, "failed"},   {offersDisconnect, "offersDisconnect"},
            {installing, "installing"}, {message, "message"}, {cwdFilter, "cwdFilter"}};
}

void QmlRemoteHostsPage::refresh() {
    const std::vector<RemoteHost> now = hosts_.hosts();
    const int before = count();
    // Rows whose host left go; rows whose host stays keep their delegate (and its unsaved text); new hosts
    // come at the end, where the list appends them.
    for (int index = count() - 1; index >= 0; --index) {
        const std::string& id = rows_[static_cast<std::size_t>(index)].id;
        if (std::ranges::none_of(now, [&](const RemoteHost& host) { return host.id == id; })) {
            beginRemoveRows(QModelIndex(), index, index);
            rows_.erase(rows_.begin() + index);
            endRemoveRows();
        }
    }
    const bool sameOrder = std::ranges::equal(
        rows_, std::vector<RemoteHost>(now.begin(), now.begin() + std::min(now.size(), rows_.size())),
        [](const RemoteHost& a, const RemoteHost& b) { return a.id == b.id; });
    if (!sameOrder) {
        beginResetModel();
        rows_ = now;
        endResetModel();
    } else {
        for (std::size_t index = 0; index < rows_.size(); ++index)
            rows_[index] = now[index];
        if (!rows_.empty())
            Q_EMIT dataChanged(this->index(0), this->index(count() - 1));
        if (now.size() > rows_.size()) {
            beginInsertRows(QModelIndex(), count(), static_cast<int>(now.size()) - 1);
            rows_ = now;
            endInsertRows();
        }
    }
    if (count() != before)
        Q_EMIT countChanged();
}

std::optional<RemoteHostRow> QmlRemoteHostsPage::row(const QString& id) const {
    const auto found =
        std::ranges::find_if(rows_, [&](const RemoteHost& host) { return host.id == id.toStdString(); });
    if (found == rows_.end())
        return std::nullopt;
    return RemoteHostRow(hosts_, *found);
}

bool QmlRemoteHostsPage::canAdd(const QVariantMap& form) const {
    return remoteFormOf(form).canAdd();
}

bool QmlRemoteHostsPage::add(const QVariantMap& form) {
    RemoteHostForm typed = remoteFormOf(form);
    return page_.add(typed);
}

void QmlRemoteHostsPage::connectHost(const QString& id) {
    onRow(id, &RemoteHostRow::connect);
}

void QmlRemoteHostsPage::disconnectHost(const QString& id) {
    onRow(id, &RemoteHostRow::disconnect);
}

void QmlRemoteHostsPage::reconnectHost(const QString& id) {
    onRow(id, &RemoteHostRow::reconnect);
}

void QmlRemoteHostsPage::removeHost(const QString& id) {
    onRow(id, &RemoteHostRow::remove);
}

void QmlRemoteHostsPage::saveCwdFilter(const QString& id, const QString& draft) {
    if (auto shown = row(id))
        shown->saveCwdFilter(draft.toStdString());
}

void QmlRemoteHostsPage::onRow(const QString& id, void (RemoteHostRow::*action)()) {
    if (auto shown = row(id))
        ((*shown).*action)();
}

} // namespace vidav
