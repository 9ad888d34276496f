/*
 * Resolves libudev's entry points by name at run time and hands them out as one table of pointers,
 * where null marks a symbol that was not found, so complete() must be true before a caller uses
 * the table.
 */
#include "udev_library.h"

#include <QLibrary>

namespace cli {

bool UdevLibrary::complete() const {
    return udev_new && udev_unref && monitor_new_from_netlink && monitor_filter_add_match &&
           monitor_enable_receiving && monitor_get_fd && monitor_receive_device && monitor_unref &&
           device_get_action && device_get_property_value && device_get_sysname && device_unref;
}

const UdevLibrary& udev_library() {
    // The lambda runs on the first call only, and concurrent first callers wait for it. A failed
    // load is kept as well: the empty table stays for the life of the process.
    static const UdevLibrary functions = [] {
        // Kept loaded for the process's life: QLibrary's destructor does not unload it.
        QLibrary library("udev", 1);
        UdevLibrary found;
        if (!library.load()) {
            return found;
        }
        const auto look_up = [&library](auto& function, const char* name) {
            // `function` is a reference to a member, so its type has to lose the reference before
            // the cast. resolve() returns null for an absent symbol, which complete() then
            // detects.
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                library.resolve(name));
        };
        look_up(found.udev_new, "udev_new");
        look_up(found.udev_unref, "udev_unref");
        look_up(found.monitor_new_from_netlink, "udev_monitor_new_from_netlink");
        look_up(found.monitor_filter_add_match, "udev_monitor_filter_add_match_subsystem_devtype");
        look_up(found.monitor_enable_receiving, "udev_monitor_enable_receiving");
        look_up(found.monitor_get_fd, "udev_monitor_get_fd");
        look_up(found.monitor_receive_device, "udev_monitor_receive_device");
        look_up(found.monitor_unref, "udev_monitor_unref");
        look_up(found.device_get_action, "udev_device_get_action");
        look_up(found.device_get_property_value, "udev_device_get_property_value");
        look_up(found.device_get_sysname, "udev_device_get_sysname");
        look_up(found.device_unref, "udev_device_unref");
        return found;
    }();
    return functions;
}

} // namespace cli
