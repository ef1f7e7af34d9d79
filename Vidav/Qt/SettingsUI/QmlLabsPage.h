// The Labs page's model for LabsPage.qml: the beta switch and whether it may change, as `LabsPage` decides.
#pragma once

#include "Vidav/SettingsUI/LabsPage.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class QmlLabsPage final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(LabsModel)
    QML_UNCREATABLE("The settings view builds the Labs page's model")
    Q_PROPERTY(bool betaUpdates READ betaUpdates NOTIFY changed)
    Q_PROPERTY(bool canChange READ canChange NOTIFY changed)

public:
    QmlLabsPage(LabsPage::Services services, QObject* parent = nullptr);
    ~QmlLabsPage() override;

    bool betaUpdates() const { return page_.betaUpdates(); }
    Q_INVOKABLE void setBetaUpdates(bool beta) { page_.setBetaUpdates(beta); }
    bool canChange() const { return page_.canChange(); }

Q_SIGNALS:
    void changed();

private:
    LabsPage page_;
};

} // namespace vidav
