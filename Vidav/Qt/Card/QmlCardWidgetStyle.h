// The decisions of the card's small widgets for QML: inks by theme token name (`VidavTheme[token]`), the
// widgets' measures, the typing band, the glyphs' paths as SVG path data, badge and door contents, app-group
// headers, and the one way a folder door asks the desktop to open a folder.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace vidav {

class QmlCardWidgetStyle final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CardWidgetStyle)
    QML_SINGLETON
    /// The machined key's measures: height, padding, lampSpacing, lampSide, ringLineWidth, glowRadius,
    /// glowOpacity, cornerRadius, rimWidth, pressedOpacity, letterSpacing, hoverMs.
    Q_PROPERTY(QVariantMap key READ key CONSTANT)
    /// The panel switch's measures: trackWidth, trackHeight, knobWidth, knobHeight, knobEdgeWidth, flipMs.
    Q_PROPERTY(QVariantMap panelSwitch READ panelSwitch CONSTANT)
    /// The focus switch's seat, scale, frame and spacing.
    Q_PROPERTY(QVariantMap focusSwitch READ focusSwitch CONSTANT)
    /// The capsule of tags and the remote badge, the badge's icon side and symbol size.
    Q_PROPERTY(QVariantMap badge READ badge CONSTANT)
    /// The drag caption's lines, paddings, corner radius and fill opacity.
    Q_PROPERTY(QVariantMap caption READ caption CONSTANT)
    /// The terminal folder door's icon side, seat width and line width.
    Q_PROPERTY(QVariantMap door READ door CONSTANT)

public:
    explicit QmlCardWidgetStyle(QObject* parent = nullptr);

    QVariantMap key() const;
    QVariantMap panelSwitch() const;
    QVariantMap focusSwitch() const;
    QVariantMap badge() const;
    QVariantMap caption() const;
    QVariantMap door() const;

    Q_INVOKABLE QString keyLabelInk(bool primary, bool hovering) const;
    Q_INVOKABLE QString keyRimInk(bool hovering) const;
    Q_INVOKABLE QString keyLabel(const QString& label) const;

    Q_INVOKABLE QString switchTrackInk(bool on) const;
    Q_INVOKABLE double switchKnobX(bool on) const;
    /// Milliseconds a flip animates: none with reduce motion.
    Q_INVOKABLE int switchFlipMs(bool reduceMotion) const;

    /// The band's edgeOpacity, peakOpacity, shoulder and width.
    Q_INVOKABLE QVariantMap typingBand(bool bright) const;
    Q_INVOKABLE double typingBandOffset(double time, bool still, bool bright) const;

    Q_INVOKABLE QString sunburstPath(double x, double y, double width, double height) const;
    Q_INVOKABLE QString folderOutlinePath(double x, double y, double width, double height) const;

    /// {kind: "local" | "remoteTag" | "remoteSymbol", name, icon (a URL or ""), empty}.
    Q_INVOKABLE QVariantMap terminalBadge(bool isRemote, const QString& terminalName,
                                          const QString& termBundleId, const QString& source) const;

    Q_INVOKABLE QString doorInk(bool pointerInSeat, bool cardHovering) const;
    Q_INVOKABLE QString doorHoverText(const QString& cwd) const;
    /// {shown, destination, tooltip, spokenLabel}; shown is false when every folder is blank.
    Q_INVOKABLE QVariantMap virareDoor(const QStringList& folders) const;
    /// Asks the desktop to open `path` when it is an existing directory; false (and nothing asked) otherwise.
    Q_INVOKABLE bool openFolder(const QString& path) const;

    /// {mark: "codex" | "claude", name, appName, word, accessibilityLabel}, or undefined for a word that
    /// heads no app group.
    Q_INVOKABLE QVariant appGroup(const QString& source) const;
    /// The refusal caption for a drag over the app group `source`; empty for any other word.
    Q_INVOKABLE QString appGroupRefusalCaption(const QString& source) const;

    using FolderOpener = std::function<void(const QUrl& url)>;
    /// Replaces how a door asks the desktop to open a folder (the desktop's URL handler), returning the one
    /// it replaces; tests record the URL instead.
    static FolderOpener setFolderOpener(FolderOpener opener);
};

} // namespace vidav
