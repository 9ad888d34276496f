// velanto-bench-mapwatch: starts a program and reports how long it took until it mapped its
// first top-level window on the X display, until that window first showed something painted,
// and the program's peak memory a while later.
//
//   velanto-bench-mapwatch SETTLE_MS PROGRAM [ARGUMENTS...]
//
// Prints "mapped_ms <milliseconds>" (from just before the exec), the window's
// "size <width> <height>", "painted_ms <milliseconds>" at the first drawing into that window
// after its map (X's Damage extension; -1 when none came within SETTLE_MS), then, SETTLE_MS
// after the map, "vmhwm_kb <kilobytes>" from /proc/<pid>/status. Then it ends the program with
// SIGTERM and exits with status 0, or 1 when no window appeared within 30 s. The program's
// standard streams are this one's.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

extern char** environ;

namespace {

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

long vmhwm_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SETTLE_MS PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    const int settle_ms = std::atoi(argv[1]);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "mapwatch: no X display\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_query_extension_reply_t* damage_extension =
        xcb_get_extension_data(connection, &xcb_damage_id);
    if (!damage_extension || !damage_extension->present) {
        std::fprintf(stderr, "mapwatch: the X server has no Damage extension\n");
        return 2;
    }
    xcb_discard_reply(connection, xcb_damage_query_version(connection, XCB_DAMAGE_MAJOR_VERSION,
                                                           XCB_DAMAGE_MINOR_VERSION)
                                      .sequence);
    const uint8_t damage_notify = damage_extension->first_event + XCB_DAMAGE_NOTIFY;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_request_check(connection, xcb_change_window_attributes_checked(connection, screen->root,
                                                                       XCB_CW_EVENT_MASK, &mask));

    pid_t pid = 0;
    const double start = now_ms();
    if (posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
        std::perror("mapwatch: spawn");
        return 2;
    }

    int status = 1;
    pollfd connection_fd{xcb_get_file_descriptor(connection), POLLIN, 0};
    // Every top-level window is watched for drawing from its creation on, before anything
    // can be drawn into it; the one mapped first is the program's window. The damage
    // objects go with the connection.
    xcb_window_t window = 0;
    double mapped_at = 0;
    bool painted = false;
    while (now_ms() - start < 30000) {
        if (window && (painted || now_ms() - mapped_at >= settle_ms)) {
            break;
        }
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (!event) {
            poll(&connection_fd, 1, 5);
            continue;
        }
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* create = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (create->parent == screen->root && !create->override_redirect) {
                const xcb_damage_damage_t damage = xcb_generate_id(connection);
                xcb_damage_create(connection, damage, create->window,
                                  XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(connection);
            }
        } else if (type == XCB_MAP_NOTIFY && !window) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (map->event == screen->root && !map->override_redirect) {
                window = map->window;
                mapped_at = now_ms();
                std::printf("mapped_ms %.2f\n", mapped_at - start);
                xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
                    connection, xcb_get_geometry(connection, window), nullptr);
                if (geometry) {
                    std::printf("size %d %d\n", geometry->width, geometry->height);
                    std::free(geometry);
                }
                std::fflush(stdout);
            }
        } else if (type == damage_notify && window) {
            const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            if (damage->drawable == window) {
                std::printf("painted_ms %.2f\n", now_ms() - start);
                std::fflush(stdout);
                painted = true;
            }
        }
        std::free(event);
    }
    if (window) {
        if (!painted) {
            std::printf("painted_ms -1\n");
        }
        const double left = settle_ms - (now_ms() - mapped_at);
        if (left > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(left));
        }
        std::printf("vmhwm_kb %ld\n", vmhwm_kb(pid));
        std::fflush(stdout);
        status = 0;
    }
    kill(pid, SIGTERM);
    int ignored = 0;
    waitpid(pid, &ignored, 0);
    xcb_disconnect(connection);
    return status;
}
