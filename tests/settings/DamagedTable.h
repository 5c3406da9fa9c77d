#pragma once
// A MyISAM table whose data file is overwritten, so that "check table" reports "error" for it.
#include "db/DbConnection.h"
#include "db/SqlText.h"

#include <QFile>
#include <QtTest>

inline QString testServerDataDir() {
    return QString::fromLocal8Bit(qgetenv("KTN_TEST_DB_DIR")) + QStringLiteral("/data/");
}

// Creates the table with a few rows in the connection's database and spoils its data file.
inline void makeDamagedTable(ktn::db::DbConnection& c, const QString& database, const QString& table) {
    const QString t = ktn::db::quotedIdentifier(table);
    c.execute(QStringLiteral("CREATE TABLE %1 (a INT, b VARCHAR(40)) ENGINE=MyISAM").arg(t));
    c.execute(QStringLiteral("INSERT INTO %1 VALUES (1, 'birinci satır'), (2, 'ikinci'), (3, 'üç')").arg(t));
    c.execute(QStringLiteral("FLUSH TABLES %1").arg(t));
    QFile data(testServerDataDir() + database.toLower() + QLatin1Char('/') + table.toLower() +
               QStringLiteral(".MYD"));
    QVERIFY2(data.open(QIODevice::ReadWrite), qPrintable(data.fileName()));
    const qint64 size = data.size();
    data.write(QByteArray(size, '\xff'));
}
