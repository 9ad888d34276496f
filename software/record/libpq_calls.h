#pragma once

#include <libpq-fe.h>

namespace record {

// The two libpq calls the forwarder makes on the QPSQL driver's own connection. They are
// looked up in the libpq that the driver plugin brought into the process, so the program does
// not link libpq: with its TLS, Kerberos and LDAP libraries it would add some 25 libraries to
// every start, for a connection that is made only where a shared record is set up.

// PQsocket: the connection's socket, -1 when there is none (or libpq cannot be found).
int connection_socket(const PGconn* connection);

// PQstatus is CONNECTION_OK; false when libpq cannot be found.
bool connection_status_ok(const PGconn* connection);

} // namespace record
