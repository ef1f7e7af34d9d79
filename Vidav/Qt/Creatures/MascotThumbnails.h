// The small still pictures of mascots beside the menu entries that name them: one per species or Vodav
// variant, rendered once from a real mascot view (sleeping at t = 0, animations off) and kept for the life of
// the process. Menus reach them as "image://mascot-thumb/<key>". Main thread only.
#pragma once

#include "Vidav/Creatures/SpeciesRecord.h"

#include <QImage>
#include <QQuickImageProvider>

#include <cstddef>
#include <functional>
#include <map>
#include <string>

namespace vidav {

class MascotThumbnails {
public:
    /// The picture's side in points, and its pixels per point.
    static constexpr int side = 18;
    static constexpr double scale = 2.0;

    /// Draws one picture: a species, or the Vodav character in a variant when none is given. A null image
    /// means the render failed.
    using Renderer = std::function<QImage(const SpeciesRecord* species, RodarVariant rodar)>;
    explicit MascotThumbnails(Renderer render);

    /// The cache the menus use, rendering through `renderMascotView`.
    static MascotThumbnails& shared();

    /// The species' id when one is given, whatever the variant; else "rodar" or "rodar-starlight".
    static std::string key(const SpeciesRecord* species, RodarVariant rodar);

    /// The cached picture for the key, rendered on first ask; a null image when the render failed, which
    /// is not kept, so the next ask renders again.
    QImage image(const SpeciesRecord* species, RodarVariant rodar);
    /// The same from a key as a menu names it; a null image for a key that names no species or variant.
    QImage image(const std::string& key);

    std::size_t cachedCount() const { return cache_.size(); }

    /// Renders a mascot view off screen: source "claude", status idle, no overlay, the species as its
    /// override (else the original Vodav character, in the starlight skin for that variant), animations off;
    /// 18 points at scale 2, so 36 × 36 pixels. Null when the view cannot be built or grabbed.
    static QImage renderMascotView(const SpeciesRecord* species, RodarVariant rodar);

private:
    Renderer render_;
    std::map<std::string, QImage> cache_;
};

/// "image://mascot-thumb/<key>": the cached picture, or a blank one of the same size (not kept) when the key
/// names nothing, the render failed or the ask comes from another thread.
class MascotThumbnailProvider final : public QQuickImageProvider {
public:
    static constexpr const char* name = "mascot-thumb";
    explicit MascotThumbnailProvider(MascotThumbnails* thumbnails = nullptr);
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    MascotThumbnails* thumbnails_;
};

} // namespace vidav
