// Every QML file of the application's module loads and builds its object, so a broken file fails here and
// not when a person opens the view.
#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vidav {
namespace {

struct ModuleType {
    QString name;
    bool singleton = false;
};

/// The types the module's qmldir declares, read from the resources compiled into this binary.
std::vector<ModuleType> declaredTypes() {
    QString qmldirPath;
    QDirIterator resources(":/", QDirIterator::Subdirectories);
    while (resources.hasNext()) {
        const QString path = resources.next();
        if (path.endsWith("/Vidav/qmldir"))
            qmldirPath = path;
    }
    QFile qmldir(qmldirPath);
    if (qmldirPath.isEmpty() || !qmldir.open(QIODevice::ReadOnly))
        return {};
    // "[singleton] Name 1.0 Folder/Name.qml"
    static const QRegularExpression typeLine(R"(^(singleton\s+)?([A-Z]\w*)\s+\S+\s+\S+\.qml$)");
    std::vector<ModuleType> types;
    for (const QByteArray& line : qmldir.readAll().split('\n')) {
        const auto match = typeLine.match(QString::fromUtf8(line).trimmed());
        if (match.hasMatch())
            types.push_back({match.captured(2), match.hasCaptured(1)});
    }
    return types;
}

/// The object-typed required properties the type's own file declares ("required property QtObject cards").
QStringList requiredProperties(const QString& typeName) {
    QStringList names;
    QDirIterator resources(":/", QDirIterator::Subdirectories);
    while (resources.hasNext()) {
        const QString path = resources.next();
        if (!path.endsWith("/Vidav/" + typeName + ".qml"))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        static const QRegularExpression requiredLine(R"(^    required property QtObject (\w+)$)",
                                                     QRegularExpression::MultilineOption);
        auto matches = requiredLine.globalMatch(QString::fromUtf8(file.readAll()));
        while (matches.hasNext())
            names << matches.next().captured(1);
    }
    return names;
}

TEST(QmlModule, EveryTypeItDeclaresLoadsOverTheModuleURI) {
    const std::vector<ModuleType> types = declaredTypes();
    ASSERT_FALSE(types.empty()) << "the module's qmldir is compiled in and lists its QML files";
    for (const ModuleType& type : types) {
        SCOPED_TRACE(type.name.toStdString());
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // A singleton cannot be instantiated by name; reading it builds it.
        const QString source =
            type.singleton
                ? QString("import QtQml\nimport Vidav\nQtObject { readonly property var it: %1 }\n")
                : QString("import Vidav\n%1 {}\n");
        component.setData(source.arg(type.name).toUtf8(), QUrl());
        // A type whose required properties its user always sets is built with each of them empty.
        QVariantMap required;
        for (const QString& name : requiredProperties(type.name))
            required.insert(name, QVariant::fromValue<QObject*>(nullptr));
        const std::unique_ptr<QObject> object(component.createWithInitialProperties(required));
        EXPECT_NE(object, nullptr) << component.errorString().toStdString();
    }
}

} // namespace
} // namespace vidav
