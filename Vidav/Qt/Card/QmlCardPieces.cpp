#include "QmlCardPieces.h"

#include "Vidav/Card/AppGroupHeader.h"
#include "Vidav/Card/ClaudeLogoShape.h"
#include "Vidav/Card/FolderOutlineGlyph.h"
#include "Vidav/Card/MachinedKeyStyle.h"
#include "Vidav/Card/PanelSwitchStyle.h"
#include "Vidav/Card/TerminalBadge.h"
#include "Vidav/Card/TerminalFolderDoor.h"
#include "Vidav/Card/TypingIndicatorBand.h"
#include "Vidav/Card/VirareFolderDoor.h"
#include "Vidav/Qt/Panel/QmlZidizeShapes.h"

#include <QDesktopServices>

#include <cmath>
#include <vector>

namespace vidav {

namespace {

QString cardText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<std::string> nonEmpty(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    return text.toStdString();
}

int milliseconds(double seconds) {
    return static_cast<int>(std::lround(seconds * 1000));
}

QmlCardPieces::FolderOpener& folderOpener() {
    static QmlCardPieces::FolderOpener opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return opener;
}

} // namespace

QmlCardPieces::QmlCardPieces(QObject* parent) : QObject(parent) {}

QVariantMap QmlCardPieces::key() const {
    using Key = MachinedKeyStyle;
    return {{"height", Key::height},
            {"padding", Key::horizontalPadding},
            {"lampSpacing", Key::lampSpacing},
            {"lampSide", Key::lampSide},
            {"ringLineWidth", Key::ringLineWidth},
            {"glowRadius", Key::glowRadius},
            {"glowOpacity", Key::glowOpacity},
            {"cornerRadius", Key::cornerRadius},
            {"rimWidth", Key::rimWidth},
            {"pressedOpacity", Key::pressedOpacity},
            {"letterSpacing", Key::letterSpacing},
            {"hoverMs", milliseconds(Key::hoverSeconds)}};
}

QVariantMap QmlCardPieces::panelSwitch() const {
    using Switch = PanelSwitchStyle;
    return {{"trackWidth", Switch::trackWidth},
            {"trackHeight", Switch::trackHeight},
            {"knobWidth", Switch::knobWidth},
            {"knobHeight", Switch::knobHeight},
            {"knobY", Switch::knobY()},
            {"knobEdgeWidth", Switch::knobEdgeWidth},
            {"flipMs", milliseconds(Switch::animationSeconds)}};
}

QVariantMap QmlCardPieces::focusSwitch() const {
    return {{"seatWidth", FocusSwitchLayout::seat.seatWidth},
            {"seatHeight", FocusSwitchLayout::seat.seatHeight},
            {"scale", FocusSwitchLayout::scale},
            {"frameWidth", FocusSwitchLayout::frameWidth},
            {"frameHeight", FocusSwitchLayout::frameHeight},
            {"spacing", FocusSwitchLayout::spacing}};
}

QVariantMap QmlCardPieces::badge() const {
    return {{"horizontalPadding", TerminalBadge::capsuleHorizontalPadding},
            {"verticalPadding", TerminalBadge::capsuleVerticalPadding},
            {"fillOpacity", TerminalBadge::capsuleFillOpacity},
            {"spacing", TerminalBadge::spacing},
            {"iconSide", TerminalBadge::iconSide},
            {"symbolSize", TerminalBadge::symbolSize}};
}

QVariantMap QmlCardPieces::caption() const {
    return {{"maximumLines", DragCaptionLayout::maximumLines},
            {"horizontalPadding", DragCaptionLayout::horizontalPadding},
            {"verticalPadding", DragCaptionLayout::verticalPadding},
            {"cornerRadius", DragCaptionLayout::cornerRadius},
            {"fillOpacity", DragCaptionLayout::fillOpacity}};
}

QVariantMap QmlCardPieces::door() const {
    return {{"iconSide", TerminalFolderDoor::iconSide},
            {"seatWidth", TerminalFolderDoor::seatWidth},
            {"lineWidth", TerminalFolderDoor::lineWidth}};
}

QString QmlCardPieces::keyLabelInk(bool primary, bool hovering) const {
    return cardText(MachinedKeyStyle{{}, primary}.labelInk(hovering));
}

QString QmlCardPieces::keyRimInk(bool hovering) const {
    return cardText(MachinedKeyStyle::rimInk(hovering));
}

QString QmlCardPieces::keyLabel(const QString& label) const {
    return QString::fromStdString(MachinedKeyStyle::shownLabel(label.toStdString()));
}

QString QmlCardPieces::switchTrackInk(bool on) const {
    return cardText(PanelSwitchStyle::trackInk(on));
}

double QmlCardPieces::switchKnobX(bool on) const {
    return PanelSwitchStyle::knobX(on);
}

int QmlCardPieces::switchFlipMs(bool reduceMotion) const {
    return milliseconds(PanelSwitchStyle::flipSeconds(reduceMotion));
}

QVariantMap QmlCardPieces::typingBand(bool bright) const {
    const auto band = TypingIndicatorBand::forBright(bright);
    return {{"edgeOpacity", band.edgeOpacity},
            {"peakOpacity", band.peakOpacity},
            {"shoulder", band.shoulder},
            {"width", band.width}};
}

double QmlCardPieces::typingBandOffset(double time, bool still, bool bright) const {
    return TypingIndicatorBand::forBright(bright).offset(time, still);
}

QString QmlCardPieces::sunburstPath(double x, double y, double width, double height) const {
    return QmlZidizeShapes::svg(ClaudeLogoShape::chipPath(x, y, width, height));
}

QString QmlCardPieces::folderOutlinePath(double x, double y, double width, double height) const {
    return QmlZidizeShapes::svg(FolderOutlineGlyph::path(x, y, width, height));
}

QVariantMap QmlCardPieces::terminalBadge(bool isRemote, const QString& terminalName,
                                         const QString& termBundleId, const QString& source) const {
    TerminalBadge badge;
    if (isRemote) {
        badge = TerminalBadge::remote(terminalName.toStdString());
    } else {
        SessionSnapshot session(std::nullopt, VidavClock::system());
        session.source = source.toStdString();
        session.termApp = nonEmpty(terminalName);
        session.termBundleId = nonEmpty(termBundleId);
        // This desktop has no applications by the other system's bundle identifiers: no icon is found, and a
        // miss is never remembered.
        badge = TerminalBadge::of(session, nullptr);
        badge.name = terminalName.toStdString();
    }
    const char* kind = badge.kind == TerminalBadge::Kind::remoteTag      ? "remoteTag"
                       : badge.kind == TerminalBadge::Kind::remoteSymbol ? "remoteSymbol"
                                                                         : "local";
    return {{"kind", kind},
            {"name", QString::fromStdString(badge.name)},
            {"icon",
             badge.iconPath ? QUrl::fromLocalFile(QString::fromStdString(*badge.iconPath)).toString() : ""},
            {"empty", badge.isEmpty()}};
}

QString QmlCardPieces::doorInk(bool pointerInSeat, bool cardHovering) const {
    return cardText(TerminalFolderDoor::ink(pointerInSeat, cardHovering));
}

QString QmlCardPieces::doorHoverText(const QString& cwd) const {
    return QString::fromStdString(TerminalFolderDoor::hoverText(cwd.toStdString()));
}

QVariantMap QmlCardPieces::virareDoor(const QStringList& folders) const {
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(folders.size()));
    for (const auto& folder : folders)
        paths.push_back(folder.toStdString());
    const auto destination = VirareFolderDoor::destination(paths);
    if (!destination)
        return {{"shown", false}, {"destination", ""}, {"tooltip", ""}, {"spokenLabel", ""}};
    return {{"shown", true},
            {"destination", QString::fromStdString(*destination)},
            {"tooltip", QString::fromStdString(VirareFolderDoor::tooltip(paths))},
            {"spokenLabel", QString::fromStdString(VirareFolderDoor::spokenLabel(*destination))}};
}

bool QmlCardPieces::openFolder(const QString& path) const {
    const std::string folder = path.toStdString();
    if (!FolderDoorTarget::isOpenable(folder))
        return false;
    if (const auto& opener = folderOpener())
        opener(QUrl::fromLocalFile(path));
    return true;
}

QVariant QmlCardPieces::appGroup(const QString& source) const {
    const auto model = appGroupModel(source.toStdString());
    if (!model)
        return {};
    return QVariantMap{{"mark", model->mark == AppGroupHeaderModel::Mark::codex ? "codex" : "claude"},
                       {"name", QString::fromStdString(model->name)},
                       {"appName", QString::fromStdString(model->appName)},
                       {"word", QString::fromStdString(model->word)},
                       {"accessibilityLabel", QString::fromStdString(model->accessibilityLabel)}};
}

QString QmlCardPieces::appGroupRefusalCaption(const QString& source) const {
    return QString::fromStdString(vidav::appGroupRefusalCaption(source.toStdString()).value_or(""));
}

QmlCardPieces::FolderOpener QmlCardPieces::setFolderOpener(FolderOpener opener) {
    std::swap(folderOpener(), opener);
    return opener;
}

} // namespace vidav
