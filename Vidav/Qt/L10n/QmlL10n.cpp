#include "Vidav/Qt/L10n/QmlL10n.h"

#include <QJSEngine>

#include <string>
#include <vector>

namespace vidav {

QString QmlL10nLookup::text(const QString& key) const {
    return QString::fromStdString(l10n_[key.toStdString()]);
}

QString QmlL10nLookup::format(const QString& key, const QStringList& arguments) const {
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(arguments.size()));
    for (const QString& argument : arguments)
        texts.push_back(argument.toStdString());
    return QString::fromStdString(l10n_.format(key.toStdString(), texts));
}

QmlL10n::QmlL10n(QObject* parent)
    : QObject(parent), l10n_(L10n::shared()), observer_(l10n_.addObserver([this] {
          ++revision_;
          Q_EMIT revisionChanged();
      })),
      lookup_(new QmlL10nLookup(l10n_, this)) {}

QmlL10n::~QmlL10n() {
    l10n_.removeObserver(observer_);
}

QJSValue QmlL10n::text() {
    return lookupFunction(text_, "text");
}

QJSValue QmlL10n::format() {
    return lookupFunction(format_, "format");
}

QJSValue QmlL10n::lookupFunction(QJSValue& cached, const char* name) {
    if (cached.isCallable())
        return cached;
    QJSEngine* engine = qjsEngine(this);
    if (engine == nullptr)
        return {};
    // The look-up object has a parent, so the engine never takes it over.
    cached = engine->newQObject(lookup_).property(QString::fromLatin1(name));
    return cached;
}

} // namespace vidav
