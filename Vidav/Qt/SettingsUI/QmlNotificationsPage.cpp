#include "Vidav/Qt/SettingsUI/QmlNotificationsPage.h"

#include "Vidav/Accessibility/ReduceMotionSetting.h"

namespace vidav {

QmlNotificationsPage::QmlNotificationsPage(NotificationsPage::Services services,
                                           ReduceMotionSetting* reduceMotion, QObject* parent)
    : QObject(parent), page_(std::move(services)), reduceMotion_(reduceMotion) {
    page_.setOnChange([this] { pageChanged(); });
    if (reduceMotion_ != nullptr)
        reduceMotionObserver_ = reduceMotion_->addObserver([this](bool) { pageChanged(); });
}

QmlNotificationsPage::~QmlNotificationsPage() {
    page_.setOnChange(nullptr);
    if (reduceMotion_ != nullptr)
        reduceMotion_->removeObserver(reduceMotionObserver_);
}

void QmlNotificationsPage::pageChanged() {
    ++revision_;
    Q_EMIT changed();
}

bool QmlNotificationsPage::reduceMotion() const {
    return reduceMotion_ != nullptr && reduceMotion_->reduceMotion();
}

QStringList QmlNotificationsPage::completionTitles() const {
    QStringList titles;
    for (const std::string& title : page_.completionTitles())
        titles.append(QString::fromStdString(title));
    return titles;
}

QStringList QmlNotificationsPage::reminderTitles() const {
    QStringList titles;
    for (const NotificationsPage::Option& option : page_.reminderOptions())
        titles.append(QString::fromStdString(option.title));
    return titles;
}

void QmlNotificationsPage::chooseReminder(int index) {
    const auto options = page_.reminderOptions();
    if (index >= 0 && index < static_cast<int>(options.size()))
        page_.chooseReminder(options[static_cast<std::size_t>(index)].value);
}

QString QmlNotificationsPage::quietNow() const {
    return QString::fromStdString(page_.quietNow().value_or(""));
}

} // namespace vidav
