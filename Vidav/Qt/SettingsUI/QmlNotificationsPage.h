// The Notifications page's model for NotificationsPage.qml: the opening rules, the reminder, quiet hours and
// the mute scenes with the quiet state's live line, as `NotificationsPage` decides them. It decides nothing
// itself.
#pragma once

#include "Vidav/SettingsUI/NotificationsPage.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class ReduceMotionSetting;

class QmlNotificationsPage final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(NotificationsModel)
    QML_UNCREATABLE("The settings view builds the Notifications page's model")
    /// Rises at every change, so bindings to the invokables read again.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(QStringList completionTitles READ completionTitles NOTIFY changed)
    Q_PROPERTY(int completionIndex READ completionIndex NOTIFY changed)
    Q_PROPERTY(QStringList reminderTitles READ reminderTitles NOTIFY changed)
    Q_PROPERTY(int reminderIndex READ reminderIndex NOTIFY changed)
    Q_PROPERTY(bool showsReminderInclude READ showsReminderInclude NOTIFY changed)
    Q_PROPERTY(bool showsQuietHoursTimes READ showsQuietHoursTimes NOTIFY changed)
    Q_PROPERTY(bool showsFocusAccessNote READ showsFocusAccessNote NOTIFY changed)
    Q_PROPERTY(QString focusAccessNote READ focusAccessNote NOTIFY changed)
    Q_PROPERTY(QString screenSharedNote READ screenSharedNote NOTIFY changed)
    /// The desktop's reduce motion, which stills the smart-suppress miniature.
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    /// Empty while nothing keeps the application quiet.
    Q_PROPERTY(QString quietNow READ quietNow NOTIFY changed)

public:
    QmlNotificationsPage(NotificationsPage::Services services, ReduceMotionSetting* reduceMotion,
                         QObject* parent = nullptr);
    ~QmlNotificationsPage() override;

    int revision() const { return revision_; }
    Q_INVOKABLE bool isOn(const QString& key) const { return page_.isOn(key.toStdString()); }
    Q_INVOKABLE void setOn(const QString& key, bool on) { page_.setOn(key.toStdString(), on); }
    QStringList completionTitles() const;
    int completionIndex() const { return page_.completionIndex(); }
    Q_INVOKABLE void chooseCompletion(int index) { page_.chooseCompletion(index); }
    QStringList reminderTitles() const;
    int reminderIndex() const { return page_.reminderIndex(); }
    Q_INVOKABLE void chooseReminder(int index);
    bool showsReminderInclude() const { return page_.showsReminderInclude(); }
    bool showsQuietHoursTimes() const { return page_.showsQuietHoursTimes(); }
    /// The hour or the minute a quiet-hours field shows ("quietHoursStart", "quietHoursEnd").
    Q_INVOKABLE int hour(const QString& key) const { return page_.time(key.toStdString()).hour; }
    Q_INVOKABLE int minute(const QString& key) const { return page_.time(key.toStdString()).minute; }
    Q_INVOKABLE void setTime(const QString& key, int hour, int minute) {
        page_.setTime(key.toStdString(), {hour, minute});
    }
    bool showsFocusAccessNote() const { return page_.showsFocusAccessNote(); }
    QString focusAccessNote() const { return QString::fromStdString(page_.focusAccessNote()); }
    QString screenSharedNote() const { return QString::fromStdString(page_.screenSharedNote()); }
    QString quietNow() const;
    bool reduceMotion() const;
    /// The page came on screen.
    Q_INVOKABLE void appeared() { page_.appeared(); }

    NotificationsPage& page() { return page_; }

Q_SIGNALS:
    void changed();

private:
    void pageChanged();

    NotificationsPage page_;
    ReduceMotionSetting* reduceMotion_;
    int reduceMotionObserver_ = 0;
    int revision_ = 0;
};

} // namespace vidav
