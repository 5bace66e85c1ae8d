#pragma once

#include <QString>

#include <memory>
#include <sys/types.h>

class PgConnection;

// A PostgreSQL server of the tests' own: initdb into a private folder under
// /tmp, the server listening only on a Unix socket in that folder, trusting
// whoever reaches the socket as the superuser "remetix". The server refuses
// to run as root, so under root (CI) the folder is handed to "nobody" and
// initdb and the server run as that user; nothing outside the folder is made
// or changed. The server is stopped and the folder removed when the process
// ends; a crashed test's server dies with it (parent-death signal) and its
// folder is removed by the next run. Debian's server binaries are found in
// /usr/lib/postgresql/<version>/bin (the newest), or REMETIX_PG_BIN.
class PgCluster
{
public:
    // The cluster of this test executable, started on first use; null with
    // *error when it cannot start.
    static PgCluster *shared(QString *error);
    // A cluster of the caller's own (one a test stops and starts again);
    // null with *error when it cannot start.
    static std::unique_ptr<PgCluster> own(QString *error);

    ~PgCluster();
    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;

    QString socketDir() const { return dir_; }
    // The address of database on this server, as libpq reads it.
    QString address(const QString &database) const;
    // A new empty database for one test; its address.
    QString freshDatabase();

    // The server stopped as an office's would be for maintenance (the fast
    // shutdown: the open sessions are ended), its data kept; and started
    // again on the same folder and address.
    void stopServer();
    bool startServer(QString *error);

private:
    PgCluster() = default;
    bool start(QString *error);
    void stop();

    QString dir_;
    pid_t server_ = 0;
    int databases_ = 0;
    std::unique_ptr<PgConnection> admin_;
};
