// The done tick's burst of nine dots at one progress, added onto what lies below (plus-lighter): the view
// runs `progress` from 0 to 1 over 0.3 s each time the card is marked done.
#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class QmlTickBurst : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(TickBurst)
    /// At rest 1: every dot is transparent.
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)

public:
    explicit QmlTickBurst(QQuickItem* parent = nullptr);

    double progress() const { return progress_; }
    void setProgress(double progress);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void progressChanged();

private:
    double progress_ = 1;
};

} // namespace vidav
