#include "Vidav/Qt/SettingsUI/QmlAppearancePage.h"

#include "Vidav/Card/ConversationPreviewCenter.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Panel/ScreenDetector.h"
#include "Vidav/Qt/Panel/QmlPanelView.h"
#include "Vidav/SettingsUI/PillDensityFixture.h"
#include "Vidav/Shell/PillDensityFixtureState.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <QGuiApplication>
#include <QScreen>

namespace vidav {
namespace {

QStringList qtTexts(const std::vector<std::string>& texts) {
    QStringList shown;
    for (const std::string& text : texts)
        shown.append(QString::fromStdString(text));
    return shown;
}

QVariantList qtDots(const std::vector<bool>& dots) {
    QVariantList shown;
    for (const bool live : dots)
        shown.append(live);
    return shown;
}

/// The main screen as the panel's screen logic sees it: no screen here has a notch.
std::optional<PillDensityFixture::ScreenFacts> mainScreenFacts() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return std::nullopt;
    const double width = screen->geometry().width();
    return PillDensityFixture::ScreenFacts{false, ScreenDetector::notchWidth(width), width};
}

} // namespace

/// The density strip's miniature: the real panel's view model over the process's sample state, with a
/// conversation-well centre of its own that no pointer ever reaches.
struct QmlAppearancePage::Strip {
    Strip(MainQueue& queue, const AppearancePage& page, QObject* parent)
        : wells({queue, SettingsStore::defaults(), VidavClock::system(),
                 [] {
                     return ConversationPreviewCenter::Point{-1e6, -1e6};
                 },
                 [] { return false; }}) {
        const auto geometry = PillDensityFixture::geometry(mainScreenFacts());
        QmlPanelView::Setup setup;
        setup.hasNotch = geometry.hasNotch;
        setup.notchHeight = PillDensityFixture::notchHeight;
        setup.notchW = geometry.notchW;
        setup.screenWidth = geometry.screenWidth;
        setup.reduceMotion = [&page] { return page.reduceMotion(); };
        PillDensityFixtureState& samples = PillDensityFixtureState::shared(queue);
        setup.cast = &samples.cast();
        panel = new QmlPanelView(samples.panelState(), queue, SettingsStore::defaults(), L10n::shared(),
                                 wells, std::move(setup), parent);
    }
    ~Strip() { delete panel; }

    ConversationPreviewCenter wells;
    QmlPanelView* panel = nullptr;
};

QmlAppearancePage::QmlAppearancePage(Setup setup, QObject* parent) : QObject(parent), page_(setup.services) {
    page_.setOnChange([this] { pageChanged(); });
    languageObserver_ = L10n::shared().addObserver([this] { pageChanged(); });
    if (setup.queue != nullptr)
        strip_ = std::make_unique<Strip>(*setup.queue, page_, this);
}

QmlAppearancePage::~QmlAppearancePage() {
    strip_.reset();
    page_.setOnChange(nullptr);
    L10n::shared().removeObserver(languageObserver_);
}

void QmlAppearancePage::pageChanged() {
    ++revision_;
    Q_EMIT changed();
}

QStringList QmlAppearancePage::visibleSessionTitles() const {
    return qtTexts(page_.titles(AppearancePage::visibleSessionOptions));
}

QStringList QmlAppearancePage::heightModeTitles() const {
    QStringList titles;
    for (const std::string_view key : AppearancePage::heightModeTitles)
        titles.append(QString::fromStdString(L10n::shared()[key]));
    return titles;
}

void QmlAppearancePage::chooseHeightMode(int index) {
    if (index >= 0 && index < static_cast<int>(AppearancePage::heightModeTitles.size()))
        page_.chooseHeightMode(static_cast<NotchHeightMode>(index));
}

QStringList QmlAppearancePage::fontSizeTitles() const {
    return qtTexts(page_.titles(AppearancePage::fontSizeOptions));
}

QStringList QmlAppearancePage::lineTitles() const {
    return qtTexts(page_.titles(AppearancePage::lineOptions));
}

int QmlAppearancePage::previewReplyLines() const {
    return page_.preview().replyLines();
}

QVariantList QmlAppearancePage::dotsUnderCreature() const {
    return qtDots(page_.preview().dotsUnderCreature());
}

QVariantList QmlAppearancePage::railDots() const {
    return qtDots(page_.preview().railDots());
}

QString QmlAppearancePage::chipText() const {
    return QString::fromStdString(AppearancePreview::chipText(L10n::shared()));
}

QString QmlAppearancePage::railText() const {
    return QString::fromStdString(AppearancePreview::railText(L10n::shared()));
}

QString QmlAppearancePage::age() const {
    return QString::fromStdString(AppearancePreview::age());
}

int QmlAppearancePage::animationMilliseconds() const {
    return static_cast<int>(page_.preview().animationDuration() * 1000);
}

QObject* QmlAppearancePage::panelModel() const {
    return strip_ ? strip_->panel : nullptr;
}

double QmlAppearancePage::stripScale(double bandWidth) const {
    return PillDensityFixture::scale(bandWidth, PillDensityFixture::geometry(mainScreenFacts()),
                                     page_.widthScale());
}

} // namespace vidav
