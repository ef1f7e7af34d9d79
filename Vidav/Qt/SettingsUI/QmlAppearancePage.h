// The Appearance page's model for AppearancePage.qml: its pickers, sliders and switches as `AppearancePage`
// has them, the sample card's values (`AppearancePreview`) and, for the density strip, the real panel's view
// model over the throw-away sample state with the scale that fits it into the strip. `revision` rises at
// every change of the settings, reduce motion or the language. It decides nothing itself.
#pragma once

#include "Vidav/SettingsUI/AppearancePage.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>

namespace vidav {

class ConversationPreviewCenter;
class MainQueue;
class QmlPanelView;

class QmlAppearancePage final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppearanceModel)
    QML_UNCREATABLE("The settings view builds the Appearance page's model")
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    Q_PROPERTY(bool detailed READ detailed NOTIFY changed)
    Q_PROPERTY(QStringList visibleSessionTitles READ visibleSessionTitles NOTIFY changed)
    Q_PROPERTY(int visibleSessionsIndex READ visibleSessionsIndex NOTIFY changed)
    Q_PROPERTY(double widthScale READ widthScale NOTIFY changed)
    Q_PROPERTY(QString widthScaleText READ widthScaleText NOTIFY changed)
    Q_PROPERTY(QStringList heightModeTitles READ heightModeTitles NOTIFY changed)
    Q_PROPERTY(int heightModeIndex READ heightModeIndex NOTIFY changed)
    Q_PROPERTY(bool showsCustomHeight READ showsCustomHeight NOTIFY changed)
    Q_PROPERTY(double customHeight READ customHeight NOTIFY changed)
    Q_PROPERTY(QString customHeightText READ customHeightText NOTIFY changed)
    Q_PROPERTY(QStringList fontSizeTitles READ fontSizeTitles NOTIFY changed)
    Q_PROPERTY(int fontSizeIndex READ fontSizeIndex NOTIFY changed)
    Q_PROPERTY(QStringList lineTitles READ lineTitles NOTIFY changed)
    Q_PROPERTY(int lineIndex READ lineIndex NOTIFY changed)

    // The sample card.
    Q_PROPERTY(int previewFontSize READ previewFontSize NOTIFY changed)
    /// 0: no limit.
    Q_PROPERTY(int previewReplyLines READ previewReplyLines NOTIFY changed)
    /// The subagents' dots (true: running) under the mascot and in the rail.
    Q_PROPERTY(QVariantList dotsUnderCreature READ dotsUnderCreature NOTIFY changed)
    Q_PROPERTY(QVariantList railDots READ railDots NOTIFY changed)
    Q_PROPERTY(QString chipText READ chipText NOTIFY changed)
    Q_PROPERTY(QString railText READ railText NOTIFY changed)
    Q_PROPERTY(QString age READ age CONSTANT)
    /// The sample card's change animation in milliseconds: 0 under reduce motion.
    Q_PROPERTY(int animationMilliseconds READ animationMilliseconds NOTIFY changed)

    /// The real panel's view model over the sample state; null without the application's main queue.
    Q_PROPERTY(QObject* panelModel READ panelModel CONSTANT)

public:
    struct Setup {
        AppearancePage::Services services;
        /// The main queue the sample state and the panel's view model run on; none: no miniature.
        MainQueue* queue = nullptr;
    };
    explicit QmlAppearancePage(Setup setup, QObject* parent = nullptr);
    ~QmlAppearancePage() override;

    int revision() const { return revision_; }
    bool reduceMotion() const { return page_.reduceMotion(); }
    bool detailed() const { return page_.detailed(); }
    Q_INVOKABLE void chooseDetailed(bool detailed) { page_.chooseDetailed(detailed); }
    Q_INVOKABLE bool isOn(const QString& key) const { return page_.isOn(key.toStdString()); }
    Q_INVOKABLE void setOn(const QString& key, bool on) { page_.setOn(key.toStdString(), on); }

    QStringList visibleSessionTitles() const;
    int visibleSessionsIndex() const { return page_.visibleSessionsIndex(); }
    Q_INVOKABLE void chooseVisibleSessions(int index) { page_.chooseVisibleSessions(index); }
    double widthScale() const { return page_.widthScale(); }
    QString widthScaleText() const { return QString::fromStdString(page_.widthScaleText()); }
    Q_INVOKABLE void moveWidthScale(double value) { page_.moveWidthScale(value); }
    QStringList heightModeTitles() const;
    int heightModeIndex() const { return static_cast<int>(page_.heightMode()); }
    Q_INVOKABLE void chooseHeightMode(int index);
    bool showsCustomHeight() const { return page_.showsCustomHeight(); }
    double customHeight() const { return page_.customHeight(); }
    QString customHeightText() const { return QString::fromStdString(page_.customHeightText()); }
    Q_INVOKABLE void moveCustomHeight(double value) { page_.moveCustomHeight(value); }
    QStringList fontSizeTitles() const;
    int fontSizeIndex() const { return page_.fontSizeIndex(); }
    Q_INVOKABLE void chooseFontSize(int index) { page_.chooseFontSize(index); }
    QStringList lineTitles() const;
    int lineIndex() const { return page_.lineIndex(); }
    Q_INVOKABLE void chooseLines(int index) { page_.chooseLines(index); }

    int previewFontSize() const { return page_.contentFontSize(); }
    int previewReplyLines() const;
    QVariantList dotsUnderCreature() const;
    QVariantList railDots() const;
    QString chipText() const;
    QString railText() const;
    QString age() const;
    int animationMilliseconds() const;

    QObject* panelModel() const;
    /// The miniature's scale in a strip `bandWidth` wide, for the main screen and the stored zidize width.
    Q_INVOKABLE double stripScale(double bandWidth) const;

    AppearancePage& page() { return page_; }

Q_SIGNALS:
    void changed();

private:
    struct Strip;
    void pageChanged();

    AppearancePage page_;
    int revision_ = 0;
    std::uint64_t languageObserver_ = 0;
    std::unique_ptr<Strip> strip_;
};

} // namespace vidav
