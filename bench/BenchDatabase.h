#pragma once
// The database a benchmark works on: its own, on the private local server the benchmark's script
// started (root, no password, loopback), made anew with the register's tables as `yesilkart db
// init` makes them.
#include "data/Schema.h"
#include "db/DbConnection.h"
#include "db/SqlText.h"

namespace ktn::bench {

inline db::ConnectionParams benchParams(int port, const QString& database) {
    db::ConnectionParams p;
    p.protocol = QStringLiteral("mysql-5");
    p.host = QStringLiteral("127.0.0.1");
    p.port = port;
    p.user = QStringLiteral("root");
    p.database = database;
    return p;
}

// Drops the database if it is there and makes it again; returns its connection values.
inline db::ConnectionParams freshBenchDatabase(int port, const QString& database) {
    {
        db::DbConnection server;
        server.setParams(benchParams(port, QString()));
        server.connect();
        server.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + db::quotedIdentifier(database));
    }
    const db::ConnectionParams p = benchParams(port, database);
    data::initDatabase(p);
    return p;
}

} // namespace ktn::bench
