#include "QmlCardWidgetStyle.h"

#include "Vidav/Card/AppGroupHeader.h"
#include "Vidav/Card/ClaudeLogoShape.h"
#include "Vidav/Card/FolderOutlineGlyph.h"
#include "Vidav/Card/MachinedKeyStyle.h"
#include "Vidav/Card/PanelSwitchStyle.h"
#include "Vidav/Card/TerminalBadge.h"
#include "Vidav/Card/TerminalFolderDoor.h"
#include "Vidav/Card/TypingIndicatorBand.h"
#include "Vidav/Card/VirareFolderDoor.h"
#include "Vidav/Qt/Support/QmlZidizeShapes.h"
#include "ZovirOrez/Platform/ProcessRunner.h"

#include <QUrl>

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

QmlCardWidgetStyle::FolderOpener& folderOpener() {
    // Through the application's own start of programs, which gives the file manager the user's environment.
    static QmlCardWidgetStyle::FolderOpener opener = [](const QUrl& url) {
        (void)ProcessRunner::startDetached("xdg-open", {url.toLocalFile().toStdString()});
    };
    return opener;
}

} // namespace

QmlCardWidgetStyle::QmlCardWidgetStyle(QObject* parent) : QObject(parent) {}

QVariantMap QmlCardWidgetStyle::key() const {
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

QVariantMap QmlCardWidgetStyle::panelSwitch() const {
    using Switch = PanelSwitchStyle;
    return {{"trackWidth", Switch::trackWidth},
            {"trackHeight", Switch::trackHeight},
            {"knobWidth", Switch::knobWidth},
            {"knobHeight", Switch::knobHeight},
            {"knobY", Switch::knobY()},
            {"knobEdgeWidth", Switch::knobEdgeWidth},
            {"flipMs", milliseconds(Switch::animationSeconds)}};
}

QVariantMap QmlCardWidgetStyle::focusSwitch() const {
    return {{"seatWidth", FocusSwitchLayout::seat.seatWidth},
            {"seatHeight", FocusSwitchLayout::seat.seatHeight},
            {"scale", FocusSwitchLayout::scale},
            {"frameWidth", FocusSwitchLayout::frameWidth},
            {"frameHeight", FocusSwitchLayout::frameHeight},
            {"spacing", FocusSwitchLayout::spacing}};
}

QVariantMap QmlCardWidgetStyle::badge() const {
    return {{"horizontalPadding", TerminalBadge::capsuleHorizontalPadding},
            {"verticalPadding", TerminalBadge::capsuleVerticalPadding},
            {"fillOpacity", TerminalBadge::capsuleFillOpacity},
            {"spacing", TerminalBadge::spacing},
            {"iconSide", TerminalBadge::iconSide},
            {"symbolSize", TerminalBadge::symbolSize}};
}

QVariantMap QmlCardWidgetStyle::caption() const {
    return {{"maximumLines", DragCaptionLayout::maximumLines},
            {"horizontalPadding", DragCaptionLayout::horizontalPadding},
            {"verticalPadding", DragCaptionLayout::verticalPadding},
            {"cornerRadius", DragCaptionLayout::cornerRadius},
            {"fillOpacity", DragCaptionLayout::fillOpacity}};
}

QVariantMap QmlCardWidgetStyle::door() const {
    return {{"iconSide", TerminalFolderDoor::iconSide},
            {"seatWidth", TerminalFolderDoor::seatWidth},
            {"lineWidth", TerminalFolderDoor::lineWidth}};
}

QString QmlCardWidgetStyle::keyLabelInk(bool primary, bool hovering) const {
    return cardText(MachinedKeyStyle{{}, primary}.labelInk(hovering));
}

QString QmlCardWidgetStyle::keyRimInk(bool hovering) const {
    return cardText(MachinedKeyStyle::rimInk(hovering));
}

QString QmlCardWidgetStyle::keyLabel(const QString& label) const {
    return QString::fromStdString(MachinedKeyStyle::shownLabel(label.toStdString()));
}

QString QmlCardWidgetStyle::switchTrackInk(bool on) const {
    return cardText(PanelSwitchStyle::trackInk(on));
}

double QmlCardWidgetStyle::switchKnobX(bool on) const {
    return PanelSwitchStyle::knobX(on);
}

int QmlCardWidgetStyle::switchFlipMs(bool reduceMotion) const {
    return milliseconds(PanelSwitchStyle::flipSeconds(reduceMotion));
}

QVariantMap QmlCardWidgetStyle::typingBand(bool bright) const {
    const auto band = TypingIndicatorBand::forBright(bright);
    return {{"edgeOpacity", band.edgeOpacity},
            {"peakOpacity", band.peakOpacity},
            {"shoulder", band.shoulder},
            {"width", band.width}};
}

double QmlCardWidgetStyle::typingBandOffset(double time, bool still, bool bright) const {
    return TypingIndicatorBand::forBright(bright).offset(time, still);
}

QString QmlCardWidgetStyle::sunburstPath(double x, double y, double width, double height) const {
    return QmlZidizeShapes::svg(ClaudeLogoShape::chipPath(x, y, width, height));
}

QString QmlCardWidgetStyle::folderOutlinePath(double x, double y, double width, double height) const {
    return QmlZidizeShapes::svg(FolderOutlineGlyph::path(x, y, width, height));
}

QVariantMap QmlCardWidgetStyle::terminalBadge(bool isRemote, const QString& terminalName,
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

QString QmlCardWidgetStyle::doorInk(bool pointerInSeat, bool cardHovering) const {
    return cardText(TerminalFolderDoor::ink(pointerInSeat, cardHovering));
}

QString QmlCardWidgetStyle::doorHoverText(const QString& cwd) const {
    return QString::fromStdString(TerminalFolderDoor::hoverText(cwd.toStdString()));
}

QVariantMap QmlCardWidgetStyle::virareDoor(const QStringList& folders) const {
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

bool QmlCardWidgetStyle::openFolder(const QString& path) const {
    const std::string folder = path.toStdString();
    if (!FolderDoorTarget::isOpenable(folder))
        return false;
    if (const auto& opener = folderOpener())
        opener(QUrl::fromLocalFile(path));
    return true;
}

QVariant QmlCardWidgetStyle::appGroup(const QString& source) const {
    const auto model = appGroupModel(source.toStdString());
    if (!model)
        return {};
    return QVariantMap{{"mark", model->mark == AppGroupHeaderModel::Mark::codex ? "codex" : "claude"},
                       {"name", QString::fromStdString(model->name)},
                       {"appName", QString::fromStdString(model->appName)},
                       {"word", QString::fromStdString(model->word)},
                       {"accessibilityLabel", QString::fromStdString(model->accessibilityLabel)}};
}

QString QmlCardWidgetStyle::appGroupRefusalCaption(const QString& source) const {
    return QString::fromStdString(vidav::appGroupRefusalCaption(source.toStdString()).value_or(""));
}

QmlCardWidgetStyle::FolderOpener QmlCardWidgetStyle::setFolderOpener(FolderOpener opener) {
    std::swap(folderOpener(), opener);
    return opener;
}

} // namespace vidav
