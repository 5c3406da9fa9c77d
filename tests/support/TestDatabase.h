#pragma once
// A database of the test's own on the MariaDB server that the ctest fixture started, with the
// register's schema and seed rows; dropped again when the object goes.
#include "data/DataModule.h"
#include "db/DbConnection.h"

#include <QString>

#include <memory>

class TestDatabase {
public:
    // withSchema=false leaves the database empty.
    explicit TestDatabase(bool withSchema = true);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const QString& name() const { return m_name; }
    // root on 127.0.0.1 at the fixture's port, this database.
    ktn::db::ConnectionParams params() const;
    // The server without a database.
    static ktn::db::ConnectionParams serverParams();
    // Stops and starts the test's server (tools/localdb.sh on KTN_TEST_DB_DIR), as the backup
    // utility does; only for tests that have a server of their own (RESTARTS_SERVER).
    static void stopServer();
    static void startServer();
    // A settings file (Ayarlar/KTN-WIN32.INI under folder) that points at this database; with
    // withServiceAccount also the identity service's account (BUSE 4711, BASS "gizli"), which the
    // register window reads when it opens. A port other than 0 replaces the server's (a
    // CutProxy's, say; the host stays 127.0.0.1).
    void writeSettingsFile(const QString& folder, bool withServiceAccount = false, int port = 0) const;
    // A data module whose connection is open on this database.
    std::unique_ptr<TDataModule1> connectedDataModule() const;

private:
    QString m_name;
};
