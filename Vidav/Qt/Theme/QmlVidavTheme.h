// The theme for QML: `VidavTheme.needsYou`, `VidavTheme.font("chip")`, `VidavTheme.workspaceHue(label)`. One
// instance per engine; every value is the core theme's, turned into Qt's colours and fonts.
#pragma once

#include "ZovirOrez/Theme/VidavTheme.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class QmlVidavTheme final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VidavTheme)
    QML_SINGLETON

    Q_PROPERTY(QColor panelTop READ panelTop CONSTANT)
    Q_PROPERTY(QColor panelBottom READ panelBottom CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor surfaceHover READ surfaceHover CONSTANT)
    Q_PROPERTY(QColor hairline READ hairline CONSTANT)
    Q_PROPERTY(QColor hairlineCrisp READ hairlineCrisp CONSTANT)
    Q_PROPERTY(QColor cardFace READ cardFace CONSTANT)
    Q_PROPERTY(QColor wellFill READ wellFill CONSTANT)
    Q_PROPERTY(QColor wellWarm READ wellWarm CONSTANT)
    Q_PROPERTY(QColor plateFill READ plateFill CONSTANT)
    Q_PROPERTY(QColor plateEdge READ plateEdge CONSTANT)
    Q_PROPERTY(QColor cardEdge READ cardEdge CONSTANT)
    Q_PROPERTY(QColor restStroke READ restStroke CONSTANT)
    Q_PROPERTY(QColor caretInk READ caretInk CONSTANT)
    Q_PROPERTY(QColor footLight READ footLight CONSTANT)
    Q_PROPERTY(QColor duskSkyHigh READ duskSkyHigh CONSTANT)
    Q_PROPERTY(QColor duskSkyLow READ duskSkyLow CONSTANT)
    Q_PROPERTY(QColor duskMeadow READ duskMeadow CONSTANT)
    Q_PROPERTY(QColor duskGround READ duskGround CONSTANT)
    Q_PROPERTY(QColor duskHorizon READ duskHorizon CONSTANT)
    Q_PROPERTY(QColor wellInsetRing READ wellInsetRing CONSTANT)
    Q_PROPERTY(QColor switchTrackOff READ switchTrackOff CONSTANT)
    Q_PROPERTY(QColor switchKnob READ switchKnob CONSTANT)
    Q_PROPERTY(QColor switchKnobEdge READ switchKnobEdge CONSTANT)
    Q_PROPERTY(QColor focusRing READ focusRing CONSTANT)
    Q_PROPERTY(QColor inkAsk READ inkAsk CONSTANT)
    Q_PROPERTY(QColor textPrimary READ textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT)
    Q_PROPERTY(QColor textTertiary READ textTertiary CONSTANT)
    Q_PROPERTY(QColor needsYou READ needsYou CONSTANT)
    Q_PROPERTY(QColor working READ working CONSTANT)
    Q_PROPERTY(QColor alert READ alert CONSTANT)
    Q_PROPERTY(QColor alertOnPlate READ alertOnPlate CONSTANT)
    Q_PROPERTY(QColor celebrate READ celebrate CONSTANT)
    Q_PROPERTY(QColor interactive READ interactive CONSTANT)
    Q_PROPERTY(QColor done READ done CONSTANT)
    Q_PROPERTY(QColor pending READ pending CONSTANT)
    Q_PROPERTY(QColor idle READ idle CONSTANT)
    Q_PROPERTY(QColor parked READ parked CONSTANT)
    Q_PROPERTY(QColor atLimit READ atLimit CONSTANT)
    Q_PROPERTY(QColor diffAdded READ diffAdded CONSTANT)
    Q_PROPERTY(QColor diffRemoved READ diffRemoved CONSTANT)
    Q_PROPERTY(QColor requestMetadata READ requestMetadata CONSTANT)
    Q_PROPERTY(QColor remoteHost READ remoteHost CONSTANT)
    Q_PROPERTY(QColor remoteTerminal READ remoteTerminal CONSTANT)
    Q_PROPERTY(QColor subagentBadge READ subagentBadge CONSTANT)
    Q_PROPERTY(QColor backgroundBadge READ backgroundBadge CONSTANT)
    Q_PROPERTY(QColor approveFill READ approveFill CONSTANT)
    Q_PROPERTY(QColor approveAlwaysFill READ approveAlwaysFill CONSTANT)
    Q_PROPERTY(QColor denyFill READ denyFill CONSTANT)
    Q_PROPERTY(QColor sourceBrand READ sourceBrand CONSTANT)
    Q_PROPERTY(QColor codexMark READ codexMark CONSTANT)
    Q_PROPERTY(QColor modelOpus READ modelOpus CONSTANT)
    Q_PROPERTY(QColor modelSonnet READ modelSonnet CONSTANT)
    Q_PROPERTY(QColor modelFable READ modelFable CONSTANT)
    Q_PROPERTY(QColor modelHaiku READ modelHaiku CONSTANT)
    /// Every token as {name, color, isTextual}, in catalogue order.
    Q_PROPERTY(QVariantList allRoles READ allRoles CONSTANT)
    /// The type scale's role names, in order.
    Q_PROPERTY(QStringList fontRoles READ fontRoles CONSTANT)
    /// Whether the Geist faces are in use.
    Q_PROPERTY(bool fontsAvailable READ fontsAvailable CONSTANT)

public:
    explicit QmlVidavTheme(QObject* parent = nullptr);

    /// A theme colour as a display colour: sRGB components, alpha as opacity, nothing else done to it.
    static QColor color(const ThemeColor& colour);

    QColor panelTop() const { return color(VidavTheme::panelTop); }
    QColor panelBottom() const { return color(VidavTheme::panelBottom); }
    QColor surface() const { return color(VidavTheme::surface); }
    QColor surfaceHover() const { return color(VidavTheme::surfaceHover); }
    QColor hairline() const { return color(VidavTheme::hairline); }
    QColor hairlineCrisp() const { return color(VidavTheme::hairlineCrisp); }
    QColor cardFace() const { return color(VidavTheme::cardFace); }
    QColor wellFill() const { return color(VidavTheme::wellFill); }
    QColor wellWarm() const { return color(VidavTheme::wellWarm); }
    QColor plateFill() const { return color(VidavTheme::plateFill); }
    QColor plateEdge() const { return color(VidavTheme::plateEdge); }
    QColor cardEdge() const { return color(VidavTheme::cardEdge); }
    QColor restStroke() const { return color(VidavTheme::restStroke); }
    QColor caretInk() const { return color(VidavTheme::caretInk); }
    QColor footLight() const { return color(VidavTheme::footLight); }
    QColor duskSkyHigh() const { return color(VidavTheme::duskSkyHigh); }
    QColor duskSkyLow() const { return color(VidavTheme::duskSkyLow); }
    QColor duskMeadow() const { return color(VidavTheme::duskMeadow); }
    QColor duskGround() const { return color(VidavTheme::duskGround); }
    QColor duskHorizon() const { return color(VidavTheme::duskHorizon); }
    QColor wellInsetRing() const { return color(VidavTheme::wellInsetRing); }
    QColor switchTrackOff() const { return color(VidavTheme::switchTrackOff); }
    QColor switchKnob() const { return color(VidavTheme::switchKnob); }
    QColor switchKnobEdge() const { return color(VidavTheme::switchKnobEdge); }
    QColor focusRing() const { return color(VidavTheme::focusRing); }
    QColor inkAsk() const { return color(VidavTheme::inkAsk); }
    QColor textPrimary() const { return color(VidavTheme::textPrimary); }
    QColor textSecondary() const { return color(VidavTheme::textSecondary); }
    QColor textTertiary() const { return color(VidavTheme::textTertiary); }
    QColor needsYou() const { return color(VidavTheme::needsYou); }
    QColor working() const { return color(VidavTheme::working); }
    QColor alert() const { return color(VidavTheme::alert); }
    QColor alertOnPlate() const { return color(VidavTheme::alertOnPlate); }
    QColor celebrate() const { return color(VidavTheme::celebrate); }
    QColor interactive() const { return color(VidavTheme::interactive); }
    QColor done() const { return color(VidavTheme::done); }
    QColor pending() const { return color(VidavTheme::pending); }
    QColor idle() const { return color(VidavTheme::idle); }
    QColor parked() const { return color(VidavTheme::parked); }
    QColor atLimit() const { return color(VidavTheme::atLimit); }
    QColor diffAdded() const { return color(VidavTheme::diffAdded); }
    QColor diffRemoved() const { return color(VidavTheme::diffRemoved); }
    QColor requestMetadata() const { return color(VidavTheme::requestMetadata); }
    QColor remoteHost() const { return color(VidavTheme::remoteHost); }
    QColor remoteTerminal() const { return color(VidavTheme::remoteTerminal); }
    QColor subagentBadge() const { return color(VidavTheme::subagentBadge); }
    QColor backgroundBadge() const { return color(VidavTheme::backgroundBadge); }
    QColor approveFill() const { return color(VidavTheme::approveFill); }
    QColor approveAlwaysFill() const { return color(VidavTheme::approveAlwaysFill); }
    QColor denyFill() const { return color(VidavTheme::denyFill); }
    QColor sourceBrand() const { return color(VidavTheme::sourceBrand); }
    QColor codexMark() const { return color(VidavTheme::codexMark); }
    QColor modelOpus() const { return color(VidavTheme::modelOpus); }
    QColor modelSonnet() const { return color(VidavTheme::modelSonnet); }
    QColor modelFable() const { return color(VidavTheme::modelFable); }
    QColor modelHaiku() const { return color(VidavTheme::modelHaiku); }
    QVariantList allRoles() const;
    QStringList fontRoles() const;
    bool fontsAvailable() const;

    Q_INVOKABLE QColor workspaceHue(const QString& label) const;
    Q_INVOKABLE QColor workspaceWash(const QString& label) const;
    Q_INVOKABLE QColor workspaceWashBorder(const QString& label) const;
    /// The family's colour, or undefined for a word outside the four.
    Q_INVOKABLE QVariant modelTier(const QString& family) const;
    Q_INVOKABLE QColor toolAccent(const QString& toolName) const;
    Q_INVOKABLE QColor toolDetailAccent(const QString& toolName) const;
    /// The font of a role named as in the type scale ("chip"), with its tracking; the body font for an
    /// unknown name.
    Q_INVOKABLE QFont font(const QString& role) const;
    /// A font outside the scale, by size and weight (Font.Medium and the like).
    Q_INVOKABLE QFont fontOfSize(double size, int weight) const;
    /// The role's letter spacing in pixels (trackingEm × size).
    Q_INVOKABLE double tracking(const QString& role) const;
};

} // namespace vidav
