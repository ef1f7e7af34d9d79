#include "Vidav/Qt/SettingsUI/QmlUsagePage.h"

#include <QVariantMap>

namespace vidav {
namespace {

QString qt(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QString();
}

QVariantMap rowsMap(const UsageAccountRows& rows) {
    QVariantList windows;
    for (const UsageWindowLine& line : rows.windows)
        windows.append(QVariantMap{{"label", QString::fromStdString(line.label)},
                                   {"percent", static_cast<double>(line.percent)},
                                   {"percentText", QString::fromStdString(line.percentText)},
                                   {"resetText", QString::fromStdString(line.resetText)}});
    return {{"fiveHourTokens", qt(rows.fiveHourTokens)},
            {"todayTokens", qt(rows.todayTokens)},
            {"limitsAbsent", qt(rows.limitsAbsent)},
            {"windows", windows},
            {"plan", qt(rows.plan)},
            {"dataAsOf", qt(rows.dataAsOf)}};
}

} // namespace

QmlUsagePage::QmlUsagePage(UsagePage::Services services, QObject* parent)
    : QObject(parent), page_(std::move(services), [this] { Q_EMIT changed(); }) {}

QmlUsagePage::~QmlUsagePage() {
    page_.disappeared();
}

QString QmlUsagePage::statusLineNote() const {
    return qt(page_.statusLineNote());
}

QString QmlUsagePage::failureNote() const {
    return qt(page_.failureNote());
}

QString QmlUsagePage::noAccountsNote() const {
    return qt(page_.noAccountsNote());
}

QVariantList QmlUsagePage::sections() const {
    QVariantList sections;
    for (const UsageSection& section : page_.sections())
        sections.append(QVariantMap{
            {"provider", section.provider == MeterProvider::codex ? "codex" : "claude"},
            {"header", qt(section.header)},
            {"groupTitle", qt(section.groupTitle)},
            {"footnote", qt(section.footnote)},
            {"hasRows", section.rows.has_value()},
            {"rows", section.rows ? rowsMap(*section.rows) : QVariantMap{}},
        });
    return sections;
}

} // namespace vidav
