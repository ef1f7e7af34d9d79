#include "Vidav/Platform/SessionBusCall.h"

#include <gio/gio.h>

namespace vidav::SessionBusCall {

bool reachable() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    if (bus == nullptr)
        return false;
    g_object_unref(bus);
    return true;
}

GVariant* call(const char* name, const char* path, const char* interface, const char* method,
               GVariant* parameters, const GVariantType* replyType, std::chrono::milliseconds timeout) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        if (parameters != nullptr)
            g_variant_unref(g_variant_ref_sink(parameters));
        return nullptr;
    }
    GVariant* reply = g_dbus_connection_call_sync(bus, name, path, interface, method, parameters, replyType,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  static_cast<int>(timeout.count()), nullptr, &error);
    g_object_unref(bus);
    g_clear_error(&error);
    return reply;
}

} // namespace vidav::SessionBusCall
