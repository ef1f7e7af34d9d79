#include "Vidav/Qt/SettingsUI/QmlLabsPage.h"

namespace vidav {

QmlLabsPage::QmlLabsPage(LabsPage::Services services, QObject* parent)
    : QObject(parent), page_(std::move(services)) {
    page_.setOnChange([this] { Q_EMIT changed(); });
}

QmlLabsPage::~QmlLabsPage() {
    page_.setOnChange(nullptr);
}

} // namespace vidav
