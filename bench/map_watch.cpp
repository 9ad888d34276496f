// velanto-bench-mapwatch: starts a program and reports how long it took until it mapped its
// first top-level window on the X display, and the program's peak memory a while later.
//
//   velanto-bench-mapwatch SETTLE_MS PROGRAM [ARGUMENTS...]
//
// Prints "mapped_ms <milliseconds>" (from just before the exec), the window's
// "size <width> <height>", then, SETTLE_MS later, "vmhwm_kb <kilobytes>" from
// /proc/<pid>/status. Then it ends the program with SIGTERM and exits with status 0, or 1 when
// no window appeared within 30 s. The program's standard streams are this one's.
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
    while (now_ms() - start < 30000) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (!event) {
            poll(&connection_fd, 1, 100);
            continue;
        }
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
        const bool top_level = mapped && map->event == screen->root && !map->override_redirect;
        const xcb_window_t window = mapped ? map->window : 0;
        std::free(event);
        if (!top_level) {
            continue;
        }
        std::printf("mapped_ms %.2f\n", now_ms() - start);
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        if (geometry) {
            std::printf("size %d %d\n", geometry->width, geometry->height);
            std::free(geometry);
        }
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
        std::printf("vmhwm_kb %ld\n", vmhwm_kb(pid));
        std::fflush(stdout);
        status = 0;
        break;
    }
    kill(pid, SIGTERM);
    int ignored = 0;
    waitpid(pid, &ignored, 0);
    xcb_disconnect(connection);
    return status;
}
