#include "Vidav/Qt/SettingsUI/QmlVirarePage.h"

#include <QGuiApplication>
#include <QVariantList>

namespace vidav {

QmlVirarePage::QmlVirarePage(VirarePage::Services services, QObject* parent)
    : QObject(parent), page_(std::move(services), [this] { pageChanged(); }) {
    // Coming back to the application, perhaps from granting the permission, reads it again.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            page_.chat().windowBecameActive();
    });
}

void QmlVirarePage::pageChanged() {
    ++revision_;
    Q_EMIT changed();
}

QVariantMap QmlVirarePage::pickRow(const CreaturePickRow& row) {
    QVariantList options;
    for (const CreaturePickRow::Option& option : row.options())
        options.append(QVariantMap{{"title", QString::fromStdString(option.title)},
                                   {"tag", QString::fromStdString(option.tag)},
                                   {"header", option.header}});
    return QVariantMap{{"label", QString::fromStdString(row.label())},
                       {"showsNote", row.showsNote()},
                       {"note", QString::fromStdString(row.note())},
                       {"options", options},
                       {"index", row.selectedIndex()}};
}

void QmlVirarePage::choosePick(const QString& source, int index) {
    CreaturePickRow& row = source.toStdString() == VirareCreaturePick::texts.target
                               ? page_.virarePick()
                               : static_cast<CreaturePickRow&>(page_.chatPick());
    if (source.toStdString() != row.texts().target || row.showsNote())
        return;
    const std::vector<CreaturePickRow::Option> options = row.options();
    if (index < 0 || index >= static_cast<int>(options.size()) || options[index].header)
        return;
    row.choose(options[index].tag);
}

} // namespace vidav
