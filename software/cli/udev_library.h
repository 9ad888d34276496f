#pragma once

#include <libudev.h>

// libudev's functions that the bench's monitor calls, looked up when the bench first needs them.
// Linked into the program, libudev would be loaded and bound by every start of every
// subcommand, a history's too; only the bench watches the bus.
namespace cli {

struct UdevLibrary {
    decltype(&::udev_new) udev_new = nullptr;
    decltype(&::udev_unref) udev_unref = nullptr;
    decltype(&::udev_monitor_new_from_netlink) monitor_new_from_netlink = nullptr;
    decltype(&::udev_monitor_filter_add_match_subsystem_devtype) monitor_filter_add_match = nullptr;
    decltype(&::udev_monitor_enable_receiving) monitor_enable_receiving = nullptr;
    decltype(&::udev_monitor_get_fd) monitor_get_fd = nullptr;
    decltype(&::udev_monitor_receive_device) monitor_receive_device = nullptr;
    decltype(&::udev_monitor_unref) monitor_unref = nullptr;
    decltype(&::udev_device_get_action) device_get_action = nullptr;
    decltype(&::udev_device_get_property_value) device_get_property_value = nullptr;
    decltype(&::udev_device_get_sysname) device_get_sysname = nullptr;
    decltype(&::udev_device_unref) device_unref = nullptr;

    // True when every function was found.
    bool complete() const;
};

// The functions of libudev.so.1, loaded once; incomplete where the library is not installed.
const UdevLibrary& udev_library();

} // namespace cli
