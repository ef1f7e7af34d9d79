#include "Vidav/Qt/Jump/QmlJumpFailureBanner.h"

#include "Vidav/L10n/L10nPanelStrings.h"

namespace vidav {

QmlJumpFailureBanner::QmlJumpFailureBanner(PanelCardReads& reads, PanelJumps& jumps, std::string sessionId,
                                           double fontSize, QObject* parent)
    : QObject(parent), reads_(reads), jumps_(jumps), sessionId_(std::move(sessionId)), fontSize_(fontSize) {
    observer_ = reads_.addChangeObserver([this](const PanelChangeSet& changes) {
        if (changes.has(AppStateField::jumpFailures))
            rebuild();
    });
    languageObserver_ = L10n::shared().addObserver([this] { rebuild(); });
    rebuild();
}

QmlJumpFailureBanner::~QmlJumpFailureBanner() {
    reads_.removeChangeObserver(observer_);
    L10n::shared().removeObserver(languageObserver_);
}

void QmlJumpFailureBanner::setSessionId(const std::string& sessionId) {
    if (sessionId == sessionId_)
        return;
    sessionId_ = sessionId;
    rebuild();
    // Another session's banner has nothing of this one's to fade out.
    fading_ = false;
}

void QmlJumpFailureBanner::setFontSize(double fontSize) {
    if (fontSize == fontSize_)
        return;
    fontSize_ = fontSize;
    rebuild();
}

void QmlJumpFailureBanner::rebuild() {
    const bool wasShown = banner_.has_value();
    banner_.reset();
    const auto& failures = jumps_.jumpFailures();
    if (const auto found = failures.find(sessionId_); !sessionId_.empty() && found != failures.end()) {
        const L10nPanelStrings strings;
        // The dismissal names the session the banner was built for, should the host move on meanwhile.
        banner_.emplace(JumpFailureBannerModel::Inputs{
            found->second, fontSize_, [&jumps = jumps_, id = sessionId_] { jumps.dismissJumpFailure(id); },
            strings, L10n::shared()});
    }
    fading_ = !banner_ && (wasShown || fading_);
    Q_EMIT bannerChanged();
}

QString QmlJumpFailureBanner::message() const {
    return banner_ ? QString::fromStdString(banner_->message()) : QString();
}

QString QmlJumpFailureBanner::dismissLabel() const {
    return banner_ ? QString::fromStdString(banner_->dismissLabel()) : QString();
}

QString QmlJumpFailureBanner::settingsLabel() const {
    return banner_ && banner_->settingsLabel() ? QString::fromStdString(*banner_->settingsLabel())
                                               : QString();
}

void QmlJumpFailureBanner::dismiss() {
    // The dismissal changes the failures, which rebuilds the banner: the model is not used after it.
    if (banner_) {
        const JumpFailureBannerModel banner = *banner_;
        banner.dismiss();
    }
}

void QmlJumpFailureBanner::fadedOut() {
    if (!fading_ || banner_)
        return;
    fading_ = false;
    Q_EMIT fadeEnded();
}

void QmlJumpFailureBanner::openSettings() {
    if (banner_)
        banner_->openSettings();
}

} // namespace vidav
