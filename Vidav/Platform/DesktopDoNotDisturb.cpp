#include "Vidav/Platform/DesktopDoNotDisturb.h"

#include "Vidav/Platform/SessionBusCall.h"

#include <gio/gio.h>

#include <cstdlib>
#include <string_view>

namespace vidav::DesktopDoNotDisturb {

namespace {

std::optional<bool> notificationsInhibited(std::chrono::milliseconds timeout) {
    GVariant* reply = SessionBusCall::call(
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.DBus.Properties",
        "Get", g_variant_new("(ss)", "org.freedesktop.Notifications", "Inhibited"), G_VARIANT_TYPE("(v)"),
        timeout);
    if (reply == nullptr)
        return std::nullopt;
    std::optional<bool> inhibited;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    if (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
        inhibited = g_variant_get_boolean(value) != FALSE;
    if (value != nullptr)
        g_variant_unref(value);
    g_variant_unref(reply);
    return inhibited;
}

/// GNOME's own session: XDG_CURRENT_DESKTOP, a colon-separated list, names it ("GNOME", "ubuntu:GNOME").
bool isGnomeSession(const char* currentDesktop) {
    if (currentDesktop == nullptr)
        return false;
    std::string_view rest = currentDesktop;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view name = rest.substr(0, colon);
        if (name.size() == 5 && g_ascii_strncasecmp(name.data(), "GNOME", 5) == 0)
            return true;
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

std::optional<bool> gnomeShowsBanners() {
    // Looked up first: GSettings aborts the process for a schema or key that is not installed.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr)
        return std::nullopt;
    GSettingsSchema* schema =
        g_settings_schema_source_lookup(source, "org.gnome.desktop.notifications", TRUE);
    if (schema == nullptr)
        return std::nullopt;
    std::optional<bool> shows;
    if (g_settings_schema_has_key(schema, "show-banners")) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        shows = g_settings_get_boolean(settings, "show-banners") != FALSE;
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return shows;
}

} // namespace

State state(const Reading& reading) {
    const bool inhibited = reading.inhibited.value_or(false);
    const bool bannersOff = reading.showBanners.has_value() && !*reading.showBanners;
    return {inhibited || bannersOff, reading.inhibited.has_value() || reading.showBanners.has_value()};
}

Reading read(std::chrono::milliseconds busTimeout) {
    Reading reading{notificationsInhibited(busTimeout), std::nullopt};
    // The schema is installed on most systems whatever their desktop, and GSettings then answers its
    // default: the key says something only where GNOME Shell runs this session and keeps it, over its bus.
    if (isGnomeSession(std::getenv("XDG_CURRENT_DESKTOP")) && SessionBusCall::reachable())
        reading.showBanners = gnomeShowsBanners();
    return reading;
}

} // namespace vidav::DesktopDoNotDisturb
