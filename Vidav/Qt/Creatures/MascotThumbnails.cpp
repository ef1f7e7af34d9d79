#include "Vidav/Qt/Creatures/MascotThumbnails.h"

#include "Vidav/Creatures/CreatureCast.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>

#include <memory>

namespace vidav {

namespace {

constexpr int pixelSide = static_cast<int>(MascotThumbnails::side * MascotThumbnails::scale);

QImage blank() {
    QImage image(pixelSide, pixelSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(MascotThumbnails::scale);
    return image;
}

} // namespace

MascotThumbnails::MascotThumbnails(Renderer render) : render_(std::move(render)) {}

MascotThumbnails& MascotThumbnails::shared() {
    static MascotThumbnails thumbnails(&MascotThumbnails::renderMascotView);
    return thumbnails;
}

std::string MascotThumbnails::key(const SpeciesRecord* species, RodarVariant rodar) {
    if (species != nullptr)
        return species->id;
    return rodar == RodarVariant::starlight ? CreatureCast::rodarStarlightPool : "rodar";
}

QImage MascotThumbnails::image(const SpeciesRecord* species, RodarVariant rodar) {
    const std::string cacheKey = key(species, rodar);
    if (const auto found = cache_.find(cacheKey); found != cache_.end())
        return found->second;
    QImage made = render_ ? render_(species, rodar) : QImage();
    if (made.isNull())
        return {};
    made.setDevicePixelRatio(scale);
    cache_.emplace(cacheKey, made);
    return made;
}

QImage MascotThumbnails::image(const std::string& key) {
    if (key == "rodar")
        return image(nullptr, RodarVariant::classic);
    if (key == CreatureCast::rodarStarlightPool)
        return image(nullptr, RodarVariant::starlight);
    if (const SpeciesRecord* species = CreatureCast::registrySpecies(key))
        return image(species, RodarVariant::classic);
    return {};
}

QImage MascotThumbnails::renderMascotView(const SpeciesRecord* species, RodarVariant rodar) {
    // One engine of its own, made on first use and kept until the application goes (the menu's engine is not
    // reachable from here).
    static const QPointer<QQmlEngine> engine = new QQmlEngine(QCoreApplication::instance());
    if (engine == nullptr)
        return {};
    QQmlComponent component(engine.data());
    component.setData("import Vidav\nMascotView {}\n", QUrl());
    // Drawn at twice the side on a one-to-one window: the same pixels as the side at scale 2, whatever the
    // screen's own scale.
    const QVariantMap properties{
        {"source", "claude"},
        {"status", "idle"},
        {"overlay", "none"},
        {"size", pixelSide},
        {"speciesOverride", species != nullptr ? QString::fromStdString(species->id) : QString()},
        {"forceOriginal", species == nullptr},
        {"rodarSkinOverride",
         species == nullptr && rodar == RodarVariant::starlight ? QStringLiteral("starlight") : QString()},
        {"ambientAnimationsActive", false},
    };
    std::unique_ptr<QObject> made(component.createWithInitialProperties(properties));
    auto* item = qobject_cast<QQuickItem*>(made.get());
    if (item == nullptr)
        return {};
    QQuickWindow window;
    window.setColor(Qt::transparent);
    window.resize(pixelSide, pixelSide);
    item->setParentItem(window.contentItem());
    QImage image = window.grabWindow();
    item->setParentItem(nullptr);
    if (image.isNull())
        return {};
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.width() != pixelSide || image.height() != pixelSide)
        image = image.scaled(pixelSide, pixelSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

MascotThumbnailProvider::MascotThumbnailProvider(MascotThumbnails* thumbnails)
    : QQuickImageProvider(QQuickImageProvider::Image), thumbnails_(thumbnails) {}

QImage MascotThumbnailProvider::requestImage(const QString& id, QSize* size, const QSize&) {
    QImage image;
    // Rendering needs the main thread; an ask from a loader thread gets the blank and asks again later.
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        image = (thumbnails_ != nullptr ? *thumbnails_ : MascotThumbnails::shared()).image(id.toStdString());
    if (image.isNull())
        image = blank();
    if (size != nullptr)
        *size = image.size();
    return image;
}

} // namespace vidav
