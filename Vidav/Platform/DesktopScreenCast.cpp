#include "Vidav/Platform/DesktopScreenCast.h"

#include "Vidav/Platform/SessionBusCall.h"

#include <gio/gio.h>

#include <cstring>

namespace vidav::DesktopScreenCast {

namespace {

constexpr const char* serviceName = "org.gnome.Mutter.ScreenCast";
constexpr const char* serviceObject = "/org/gnome/Mutter/ScreenCast";
constexpr const char* serviceInterface = "org.gnome.Mutter.ScreenCast";

} // namespace

State state(const std::optional<std::string_view>& introspection) {
    if (!introspection)
        return {};
    const std::string text(*introspection);
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(text.c_str(), &error);
    if (node == nullptr) {
        g_clear_error(&error);
        return {};
    }
    State found;
    found.readable = g_dbus_node_info_lookup_interface(node, serviceInterface) != nullptr;
    for (GDBusNodeInfo** child = node->nodes; found.readable && child != nullptr && *child != nullptr;
         ++child)
        if ((*child)->path != nullptr && std::strcmp((*child)->path, "Session") == 0)
            found.active = true;
    g_dbus_node_info_unref(node);
    return found;
}

std::optional<std::string> introspect(std::chrono::milliseconds busTimeout) {
    GVariant* reply = SessionBusCall::call(serviceName, serviceObject, "org.freedesktop.DBus.Introspectable",
                                           "Introspect", nullptr, G_VARIANT_TYPE("(s)"), busTimeout);
    if (reply == nullptr)
        return std::nullopt;
    const gchar* xml = nullptr;
    g_variant_get(reply, "(&s)", &xml);
    std::optional<std::string> text = xml != nullptr ? std::optional<std::string>(xml) : std::nullopt;
    g_variant_unref(reply);
    return text;
}

} // namespace vidav::DesktopScreenCast
