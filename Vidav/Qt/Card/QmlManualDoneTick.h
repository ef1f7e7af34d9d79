// One card's done tick for QML: its face from the card's mark and the list's seal, and the click, which
// vetoes the seal or toggles the mark and counts the celebrations to play.
#pragma once

#include "Vidav/AppState/PanelCardActions.h"
#include "Vidav/AppState/PanelCardReads.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <string>

namespace vidav {

class QmlManualDoneTick final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ManualDoneTickModel)
    QML_UNCREATABLE("The card owns its tick")
    /// Evidence says the session is done; the list sets it.
    Q_PROPERTY(bool sealed READ sealed WRITE setSealed NOTIFY tickChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY tickChanged)
    Q_PROPERTY(bool pointerInSeat READ pointerInSeat WRITE setPointerInSeat NOTIFY tickChanged)
    Q_PROPERTY(bool cardHovered READ cardHovered WRITE setCardHovered NOTIFY tickChanged)
    Q_PROPERTY(bool checked READ checked NOTIFY tickChanged)
    Q_PROPERTY(QString ink READ ink NOTIFY tickChanged)
    Q_PROPERTY(QString hoverText READ hoverText NOTIFY tickChanged)
    Q_PROPERTY(QString spokenLabel READ spokenLabel NOTIFY tickChanged)
    /// Grows by one per celebration; the view plays the pulse and the burst on each change.
    Q_PROPERTY(int burst READ burst NOTIFY burstChanged)

public:
    QmlManualDoneTick(PanelCardReads& reads, PanelCardActions& actions, std::string sessionId,
                      QObject* parent = nullptr);
    ~QmlManualDoneTick() override;

    bool sealed() const { return sealed_; }
    void setSealed(bool sealed);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);
    bool pointerInSeat() const { return pointerInSeat_; }
    void setPointerInSeat(bool in);
    bool cardHovered() const { return cardHovered_; }
    void setCardHovered(bool hovered);
    bool checked() const;
    QString ink() const;
    QString hoverText() const;
    QString spokenLabel() const;
    int burst() const { return burst_; }

    Q_INVOKABLE void click();

Q_SIGNALS:
    void tickChanged();
    void burstChanged();

private:
    bool manuallyDone() const;

    PanelCardReads& reads_;
    PanelCardActions& actions_;
    std::string sessionId_;
    bool sealed_ = false;
    bool reduceMotion_ = false;
    bool pointerInSeat_ = false;
    bool cardHovered_ = false;
    int burst_ = 0;
    PanelCardReads::ObserverId observer_ = 0;
};

} // namespace vidav
