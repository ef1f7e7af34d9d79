#include "Vidav/Qt/SettingsUI/QmlSoundPage.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/Theme/QmlVidavTheme.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <QMimeDatabase>
#include <QVariantMap>

#include <set>

namespace vidav {
namespace {

QString sectionName(SoundEventRow::Section section) {
    switch (section) {
    case SoundEventRow::Section::sessions:
        return "sessions";
    case SoundEventRow::Section::interaction:
        return "interaction";
    case SoundEventRow::Section::system:
        break;
    }
    return "system";
}

} // namespace

QmlSoundPage::QmlSoundPage(SoundPage::Services services, QObject* parent)
    : QObject(parent), page_(std::move(services), [this] { Q_EMIT changed(); }) {}

QVariantList QmlSoundPage::rows() const {
    QVariantList rows;
    const auto qt = [](const std::string& text) { return QString::fromStdString(text); };
    for (const SoundEventRow& row : page_.rows())
        rows.append(QVariantMap{{"soundName", qt(row.soundName)},
                                {"section", sectionName(row.section)},
                                {"title", qt(row.title)},
                                {"caption", row.caption ? qt(*row.caption) : QString()},
                                {"captionIsCustom", row.captionIsCustom},
                                {"isOn", row.isOn},
                                {"hasCustom", !row.customPath.empty()},
                                {"chooseLabel", qt(row.chooseLabel)},
                                {"previewLabel", qt(row.previewLabel)}});
    return rows;
}

QVariantList QmlSoundPage::jingles() const {
    QVariantList options;
    for (const SoundPage::JingleOption& option : page_.jingles())
        options.append(QVariantMap{{"value", QString::fromStdString(option.value)},
                                   {"title", QString::fromStdString(option.title)}});
    return options;
}

void QmlSoundPage::chooseCustomFile(const QString& soundName, const QUrl& file) {
    if (!file.isLocalFile())
        return;
    page_.chooseCustomFile(soundName.toStdString(), file.toLocalFile().toStdString());
}

QStringList QmlSoundPage::audioSuffixPatterns() {
    std::set<QString> patterns;
    for (const QMimeType& type : QMimeDatabase().allMimeTypes())
        if (type.name().startsWith("audio/"))
            for (const QString& suffix : type.suffixes())
                patterns.insert("*." + suffix);
    return QStringList(patterns.begin(), patterns.end());
}

QStringList QmlSoundPage::audioNameFilters() const {
    return {QString::fromStdString(page_.text("audio_files")) + " (" + audioSuffixPatterns().join(' ') + ")"};
}

QColor QmlSoundPage::orange() const {
    return QmlVidavTheme::color(VidavTheme::SystemColor::orange);
}

} // namespace vidav
