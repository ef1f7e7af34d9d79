#include "QmlVidavTheme.h"

#include "VidavFontBook.h"
#include "ZovirOrez/Support/EnumText.h"

#include <QVariantMap>

namespace vidav {

namespace {

std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

ThemeFontRole roleNamed(const QString& name) {
    return enumFromRaw<ThemeFontRole>(view(name.toUtf8())).value_or(ThemeFontRole::body);
}

} // namespace

QmlVidavTheme::QmlVidavTheme(QObject* parent) : QObject(parent) {}

QColor QmlVidavTheme::color(const ThemeColor& colour) {
    return QColor::fromRgbF(static_cast<float>(colour.red), static_cast<float>(colour.green),
                            static_cast<float>(colour.blue), static_cast<float>(colour.alpha));
}

QVariantList QmlVidavTheme::allRoles() const {
    QVariantList roles;
    for (const auto& role : VidavTheme::allRoles)
        roles.append(QVariantMap{{"name", QString::fromUtf8(role.name.data(), qsizetype(role.name.size()))},
                                 {"color", color(role.color)},
                                 {"isTextual", role.isTextual}});
    return roles;
}

QStringList QmlVidavTheme::fontRoles() const {
    QStringList names;
    for (const ThemeFontRole role : ThemeFontRoles::all) {
        const std::string_view name = rawValue(role);
        names.append(QString::fromUtf8(name.data(), qsizetype(name.size())));
    }
    return names;
}

bool QmlVidavTheme::fontsAvailable() const {
    return VidavFontBook::available();
}

QColor QmlVidavTheme::workspaceHue(const QString& label) const {
    return color(VidavTheme::workspaceHue(view(label.toUtf8())));
}

QColor QmlVidavTheme::workspaceWash(const QString& label) const {
    return color(VidavTheme::workspaceWash(view(label.toUtf8())));
}

QColor QmlVidavTheme::workspaceWashBorder(const QString& label) const {
    return color(VidavTheme::workspaceWashBorder(view(label.toUtf8())));
}

QVariant QmlVidavTheme::modelTier(const QString& family) const {
    const auto tier = VidavTheme::modelTier(view(family.toUtf8()));
    return tier ? QVariant(color(*tier)) : QVariant();
}

QColor QmlVidavTheme::toolAccent(const QString& toolName) const {
    return color(VidavTheme::toolAccent(view(toolName.toUtf8())));
}

QColor QmlVidavTheme::toolDetailAccent(const QString& toolName) const {
    return color(VidavTheme::toolDetailAccent(view(toolName.toUtf8())));
}

QFont QmlVidavTheme::font(const QString& role) const {
    // QML cannot bind a font and one of its parts at once, so the role's tracking comes with it.
    QFont font = VidavFontBook::font(roleNamed(role));
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking(role));
    return font;
}

QFont QmlVidavTheme::fontOfSize(double size, int weight) const {
    return VidavFontBook::fontOfSize(size, static_cast<QFont::Weight>(weight));
}

double QmlVidavTheme::tracking(const QString& role) const {
    const ThemeFontStyle style = ThemeFontRoles::style(roleNamed(role));
    return style.trackingEm * style.size;
}

} // namespace vidav
