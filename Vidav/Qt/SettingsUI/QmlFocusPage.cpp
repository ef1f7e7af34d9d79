#include "Vidav/Qt/SettingsUI/QmlFocusPage.h"

namespace vidav {

QmlFocusPage::QmlFocusPage(FocusPage::Services services, QObject* parent) : QObject(parent), page_(services) {
    page_.setOnChange([this] {
        ++revision_;
        Q_EMIT changed();
    });
}

QmlFocusPage::~QmlFocusPage() {
    page_.setOnChange(nullptr);
}

QStringList QmlFocusPage::retentionTitles() const {
    QStringList titles;
    for (const std::string& title : page_.retentionTitles())
        titles.append(QString::fromStdString(title));
    return titles;
}

void QmlFocusPage::chooseRetention(int index) {
    if (index >= 0 && index < static_cast<int>(FocusPage::retentionOptions.size()))
        page_.chooseRetention(FocusPage::retentionOptions[static_cast<std::size_t>(index)].hours);
}

} // namespace vidav
