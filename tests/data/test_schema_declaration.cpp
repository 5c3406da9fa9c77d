// The table declarations of the program against the tables the schema script makes: after
// "db init" the server must report every declared column, in order, with its type, size and
// whether a value is required, and no column or table the declarations lack.
#include "TestDatabase.h"
#include "data/Schema.h"
#include "data/Tables.h"
#include "db/SqlText.h"

#include <QtTest>

using namespace ktn;

namespace {

QString sqlType(db::FieldType t) {
    switch (t) {
    case db::FieldType::Text:
        return QStringLiteral("varchar");
    case db::FieldType::Memo:
        return QStringLiteral("text");
    case db::FieldType::Blob:
        return QStringLiteral("longblob");
    case db::FieldType::Date:
        return QStringLiteral("date");
    case db::FieldType::DateTime:
        return QStringLiteral("datetime");
    case db::FieldType::SmallInt:
        return QStringLiteral("smallint");
    case db::FieldType::Integer:
        return QStringLiteral("int");
    case db::FieldType::BigInt:
        return QStringLiteral("bigint");
    case db::FieldType::Float:
        return QStringLiteral("double");
    }
    return {};
}

// name type size required, one line per column
QString describe(const data::ColumnDecl& c) {
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QLatin1String(c.name), sqlType(c.type))
        .arg(c.type == db::FieldType::Text ? c.size : 0)
        .arg(c.required ? "required" : "optional");
}

} // namespace

class TestSchemaDeclaration : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    db::DbConnection m_conn;

    QStringList column(const QString& sql) {
        // one text per row, joined on the server
        const QString all = m_conn.scalar(
            QStringLiteral("select group_concat(x order by o separator '\\n') from (%1) t").arg(sql));
        return all.isEmpty() ? QStringList() : all.split(QLatin1Char('\n'));
    }

private Q_SLOTS:
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>(false);
        data::initDatabase(m_db->params()); // what "yesilkart db init" runs
        m_conn.setParams(m_db->params());
        m_conn.connect();
        m_conn.execute(QStringLiteral("SET SESSION group_concat_max_len = 1000000"));
    }

    void everyTableIsDeclared() {
        QStringList declared;
        for (const auto* t : data::allTables())
            declared << QLatin1String(t->name);
        declared.sort();
        const QStringList server =
            column(QStringLiteral("select lower(table_name) x, table_name o from information_schema.tables "
                                  "where table_schema = %1")
                       .arg(db::quoted(m_db->name())));
        QCOMPARE(server, declared);
    }

    void columnsMatchTheServer_data() {
        QTest::addColumn<int>("table");
        for (size_t i = 0; i < data::allTables().size(); ++i)
            QTest::newRow(data::allTables()[i]->name) << int(i);
    }
    void columnsMatchTheServer() {
        QFETCH(int, table);
        const data::TableDecl& t = *data::allTables()[size_t(table)];
        QStringList declared;
        for (const auto& c : t.columns)
            declared << describe(c);
        // A value is required when the column takes no null, has no default and is not numbered
        // by the server.
        const QStringList server = column(
            QStringLiteral(
                "select concat(column_name, ' ', data_type, ' ', "
                "if(data_type = 'varchar', character_maximum_length, 0), ' ', "
                "if(is_nullable = 'NO' and column_default is null and extra not like '%auto_increment%', "
                "'required', 'optional')) x, ordinal_position o "
                "from information_schema.columns where table_schema = %1 and table_name = %2")
                .arg(db::quoted(m_db->name()), db::quoted(QString::fromLatin1(t.name))));
        QCOMPARE(server, declared);
    }
};

QTEST_GUILESS_MAIN(TestSchemaDeclaration)
#include "test_schema_declaration.moc"
