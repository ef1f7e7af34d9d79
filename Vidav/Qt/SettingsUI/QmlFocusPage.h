// The Focus page's model for FocusPage.qml: the chip and focus switches with which of them may change, and
// the retention picker, as `FocusPage` decides them. It decides nothing itself.
#pragma once

#include "Vidav/SettingsUI/FocusPage.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class QmlFocusPage final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FocusModel)
    QML_UNCREATABLE("The settings view builds the Focus page's model")
    /// Rises at every change, so bindings to the invokables read again.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(QStringList retentionTitles READ retentionTitles NOTIFY changed)
    Q_PROPERTY(int retentionIndex READ retentionIndex NOTIFY changed)

public:
    QmlFocusPage(FocusPage::Services services, QObject* parent = nullptr);
    ~QmlFocusPage() override;

    int revision() const { return revision_; }
    Q_INVOKABLE bool isOn(const QString& key) const { return page_.isOn(key.toStdString()); }
    Q_INVOKABLE bool isEnabled(const QString& key) const { return page_.isEnabled(key.toStdString()); }
    Q_INVOKABLE void setOn(const QString& key, bool on) { page_.setOn(key.toStdString(), on); }
    QStringList retentionTitles() const;
    int retentionIndex() const { return page_.retentionIndex(); }
    Q_INVOKABLE void chooseRetention(int index);

Q_SIGNALS:
    void changed();

private:
    FocusPage page_;
    int revision_ = 0;
};

} // namespace vidav
