#include "libpq_calls.h"

#include <dlfcn.h>

namespace record {

namespace {

struct Calls {
    int (*socket)(const PGconn*) = nullptr;
    ConnStatusType (*status)(const PGconn*) = nullptr;

    Calls() {
        // Loaded already by the driver whose handle the caller holds; this only takes a
        // reference, which stays for the process's life.
        void* library = dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD);
        if (!library) {
            library = dlopen("libpq.so.5", RTLD_LAZY);
        }
        if (library) {
            socket = reinterpret_cast<decltype(socket)>(dlsym(library, "PQsocket"));
            status = reinterpret_cast<decltype(status)>(dlsym(library, "PQstatus"));
        }
    }
};

const Calls& calls() {
    static const Calls found;
    return found;
}

} // namespace

int connection_socket(const PGconn* connection) {
    return calls().socket ? calls().socket(connection) : -1;
}

bool connection_status_ok(const PGconn* connection) {
    return calls().status && calls().status(connection) == CONNECTION_OK;
}

} // namespace record
