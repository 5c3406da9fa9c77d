#pragma once
// A test database with the register's schema and a data module connected to it, and a way to
// put register rows in by column.
#include "TestDatabase.h"
#include "data/DataModule.h"
#include "db/SqlText.h"

#include <QMap>
#include <QStringList>

#include <memory>

struct RegisterFixture {
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TDataModule1> dm;

    void start() {
        db = std::make_unique<TestDatabase>();
        dm = std::make_unique<TDataModule1>();
        dm->ZConnection1.setParams(db->params());
        dm->ZConnection1.connect();
    }
    void stop() {
        dm.reset();
        db.reset();
    }

    QString sql(const QString& s) const { return dm->ZConnection1.scalar(s); }
    void exec(const QString& s) const { dm->ZConnection1.execute(s); }

    // Inserts a row into table; values by column, NULL for a null QString. Returns the new key.
    qint64 insert(const QString& table, const QMap<QString, QString>& values) const {
        QStringList cols, vals;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            cols << ktn::db::quotedIdentifier(it.key());
            vals << (it.value().isNull() ? QStringLiteral("NULL") : ktn::db::quoted(it.value()));
        }
        exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                 .arg(ktn::db::quotedIdentifier(table), cols.join(QLatin1Char(',')),
                      vals.join(QLatin1Char(','))));
        return sql(QStringLiteral("select last_insert_id()")).toLongLong();
    }
    qint64 person(const QString& tc, const QString& ad, const QString& soyad,
                  QMap<QString, QString> more = {}) const {
        more.insert(QStringLiteral("sbTCKimlikNo"), tc);
        more.insert(QStringLiteral("sbAd"), ad);
        more.insert(QStringLiteral("sbSoyad"), soyad);
        if (!more.contains(QStringLiteral("adi_soyadi")))
            more.insert(QStringLiteral("adi_soyadi"), ad + QLatin1Char(' ') + soyad);
        return insert(QStringLiteral("yesil_kart"), more);
    }
    // One column of the register row with that key, as the server has it (NULL as "NULL").
    QString column(qint64 id, const QString& column) const {
        return sql(QStringLiteral("select ifnull(%1, 'NULL') from yesil_kart where id = %2")
                       .arg(ktn::db::quotedIdentifier(column))
                       .arg(id));
    }
};
