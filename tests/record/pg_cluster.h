#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A PostgreSQL server of a test's own: a new cluster in a temporary folder, listening on a
// Unix socket in that folder alone (no TCP), removed when the object goes. initdb refuses to
// run as root, so under root the cluster is made and run as the system user "nobody", in a
// folder of /tmp that it owns. No PG* variable of the test (PGPASSWORD above all) reaches the
// server's programs.
class PgCluster {
public:
    PgCluster() = default;
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // The folder of initdb, pg_ctl and postgres: on PATH, else Debian's newest
    // /usr/lib/postgresql/N/bin; empty when there is none.
    static QString server_programs();

    // Makes and starts the cluster; false with why() otherwise. fsync off unless durable.
    bool start(bool durable = false);
    void stop();
    QString why() const { return failure; }

    QString socket_folder() const { return folder ? folder->path() : QString(); }
    static constexpr int port = 5432;
    static constexpr const char* admin = "velanto_admin";
    // A libpq connection string to this server.
    QString conninfo(const QString& user = admin, const QString& dbname = "postgres") const;

    // psql as the administrator (a cluster user without password); its standard output, and
    // false with why() when it failed.
    bool psql(const QStringList& arguments, QString* output = nullptr, const QString& user = admin,
              const QString& dbname = "postgres");
    bool sql(const QString& statement, QString* output = nullptr,
             const QString& dbname = "postgres");

    // Every process of the server stopped (SIGSTOP) or let go on (SIGCONT): a server that
    // accepts connections into its socket's queue and answers nothing.
    bool pause();
    bool resume();

private:
    bool run(const QString& program, const QStringList& arguments, QString* output = nullptr);
    QList<qint64> server_processes() const;

    std::unique_ptr<QTemporaryDir> folder;
    QString programs;
    QString run_as; // a user to run the server programs as, empty for ourselves
    bool started = false;
    bool paused = false;
    QString failure;
};
