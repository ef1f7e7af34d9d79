// The language tables as the QML singleton `L10n`.
#pragma once

#include "Vidav/L10n/L10n.h"

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace vidav {

/// The look-ups themselves, which QML reaches only through the singleton's notifying properties.
class QmlL10nLookup final : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

public:
    QmlL10nLookup(const L10n& l10n, QObject* parent) : QObject(parent), l10n_(l10n) {}

    Q_INVOKABLE QString text(const QString& key) const;
    Q_INVOKABLE QString format(const QString& key, const QStringList& arguments) const;

private:
    const L10n& l10n_;
};

/// Looks texts up through `L10n::shared()`. `text` and `format` are properties holding the look-up
/// functions, and they notify whenever the texts may have changed, so a binding that calls them follows the
/// language by itself: `text: L10n.text("chip_done")`. A plain method would not do: a call from QML records
/// no dependency, and the compiled bindings drop a read whose value they do not use, such as the left side
/// of `L10n.revision, L10n.text(…)`. `revision` grows on every change, for a binding over a text computed
/// elsewhere; it must use the value it reads.
class QmlL10n final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(L10n)
    QML_SINGLETON
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    /// `text(key)`: the text of `key` in the language in force.
    Q_PROPERTY(QJSValue text READ text NOTIFY revisionChanged)
    /// `format(key, arguments)`: the text of `key` with its placeholders filled, as `L10n::format` does.
    Q_PROPERTY(QJSValue format READ format NOTIFY revisionChanged)

public:
    explicit QmlL10n(QObject* parent = nullptr);
    ~QmlL10n() override;

    int revision() const { return revision_; }
    QJSValue text();
    QJSValue format();

Q_SIGNALS:
    void revisionChanged();

private:
    /// `lookup_`'s method `name` as a function value, made once the engine that owns this singleton is known.
    QJSValue lookupFunction(QJSValue& cached, const char* name);

    L10n& l10n_;
    L10n::ObserverID observer_;
    int revision_ = 0;
    QmlL10nLookup* lookup_;
    QJSValue text_;
    QJSValue format_;
};

} // namespace vidav
