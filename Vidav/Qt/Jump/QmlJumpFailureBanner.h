// The banner of a card's or a plate's last failed jump for QML: whether the session has a failure, and the
// mark, sentence, sizes and buttons of `JumpFailureBannerModel` over it, re-read on each change of the
// failures or the language; and whether a banner whose failure went is still fading out, so its host keeps
// its place until it has.
#pragma once

#include "Vidav/AppState/PanelCardReads.h"
#include "Vidav/AppState/PanelJumps.h"
#include "Vidav/Jump/JumpFailureBannerModel.h"
#include "Vidav/L10n/L10n.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

namespace vidav {

class QmlJumpFailureBanner final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(JumpFailureBannerModel)
    QML_UNCREATABLE("The card and the plate own their banner")
    /// The session has a failure to explain.
    Q_PROPERTY(bool shown READ shown NOTIFY bannerChanged)
    Q_PROPERTY(QString mark READ mark CONSTANT)
    Q_PROPERTY(double markFontSize READ markFontSize NOTIFY bannerChanged)
    Q_PROPERTY(double textFontSize READ textFontSize NOTIFY bannerChanged)
    Q_PROPERTY(QString message READ message NOTIFY bannerChanged)
    Q_PROPERTY(QString dismissLabel READ dismissLabel NOTIFY bannerChanged)
    Q_PROPERTY(bool hasSettings READ hasSettings NOTIFY bannerChanged)
    Q_PROPERTY(QString settingsLabel READ settingsLabel NOTIFY bannerChanged)

public:
    /// `sessionId` may be empty (a plate with no card yet); `fontSize` is the host's type size.
    QmlJumpFailureBanner(PanelCardReads& reads, PanelJumps& jumps, std::string sessionId, double fontSize,
                         QObject* parent = nullptr);
    ~QmlJumpFailureBanner() override;

    /// The host now shows another session, or another type size.
    void setSessionId(const std::string& sessionId);
    void setFontSize(double fontSize);

    bool shown() const { return banner_.has_value(); }
    /// The failure is shown, or went and its banner has not yet faded out.
    bool showing() const { return banner_.has_value() || fading_; }
    QString mark() const { return QString::fromLatin1(JumpFailureBannerModel::mark); }
    double markFontSize() const { return banner_ ? banner_->markFontSize() : fontSize_; }
    double textFontSize() const { return banner_ ? banner_->textFontSize() : fontSize_; }
    QString message() const;
    QString dismissLabel() const;
    bool hasSettings() const { return banner_ && banner_->settingsLabel().has_value(); }
    QString settingsLabel() const;

    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void openSettings();
    /// The banner has faded out (or was never drawn) since its failure went.
    Q_INVOKABLE void fadedOut();

Q_SIGNALS:
    void bannerChanged();
    /// `showing` turned false.
    void fadeEnded();

private:
    void rebuild();

    PanelCardReads& reads_;
    PanelJumps& jumps_;
    std::string sessionId_;
    double fontSize_;
    std::optional<JumpFailureBannerModel> banner_;
    bool fading_ = false;
    PanelCardReads::ObserverId observer_ = 0;
    L10n::ObserverID languageObserver_ = 0;
};

} // namespace vidav
