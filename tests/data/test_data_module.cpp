// The data module against a real server: its queries match the schema, the save rules run on
// every save of the register row, program settings behave as the windows expect, and creating
// the database leaves an existing one as it is.
#include "TestDatabase.h"
#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "data/RegisterWriter.h"
#include "data/SaveRules.h"
#include "data/Schema.h"
#include "data/Tables.h"

#include <QtTest>

using namespace ktn;
using db::DbError;
using db::DbErrorKind;

// Runs the data module against a real server through one database and one connection shared by
// every slot. Slots run in declared order and each sees what earlier ones left:
// historySaveRunsTheRulesOnTheRegisterRow needs the single register row that composedValues
// leaves, whose surname is "Öz".
class TestDataModule : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    // Declared after m_db, so it is destroyed first. cleanupTestCase keeps the same order
    // explicitly.
    std::unique_ptr<TDataModule1> m_dm;

    // Returns the first value of a statement's result as text through the module's own connection,
    // so counts come back as strings such as "0" or "1".
    QString sql(const QString& s) { return m_dm->ZConnection1.scalar(s); }
    // Field of the register query by name; the callers open that query first.
    db::DbField* reg(const char* name) { return m_dm->ZQuery_Yesil_Kart.fieldByName(QLatin1String(name)); }

private Q_SLOTS:
    // Builds the test database before the module, because the module's connection takes its
    // parameters from it. The module must come up unconnected; it connects only after setParams.
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDataModule1>();
        QVERIFY(!m_dm->ZConnection1.isConnected()); // nothing opens before the login configures it
        m_dm->ZConnection1.setParams(m_db->params());
        m_dm->ZConnection1.connect();
    }
    // Releases the module and its connection before the test database they point at.
    void cleanupTestCase() {
        m_dm.reset();
        m_db.reset();
    }

    // Each row names one query of the module by its object name.
    void queriesMatchTheSchema_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("register") << "ZQuery_Yesil_Kart";
        QTest::newRow("history") << "ZQuery_Yesil_Kart_Basvurular";
        QTest::newRow("users") << "ZQuery_Users";
        QTest::newRow("settings") << "ZQuery_sys_var";
        QTest::newRow("second register query") << "ZQuery1";
        QTest::newRow("statistics") << "ZQuery_Sorgu";
    }
    void queriesMatchTheSchema() {
        QFETCH(QString, query);
        // Looks for a direct child with that object name first. If none is found, it compares each
        // query's name() against the row.
        auto* q = m_dm->findChild<db::DbQuery*>(query, Qt::FindDirectChildrenOnly);
        if (!q) {
            for (db::DbQuery* c :
                 {&m_dm->ZQuery_Yesil_Kart, &m_dm->ZQuery_Yesil_Kart_Basvurular, &m_dm->ZQuery_Users,
                  &m_dm->ZQuery_sys_var, &m_dm->ZQuery1, &m_dm->ZQuery_Sorgu})
                if (c->name() == query) q = c;
        }
        // A name matched by neither lookup fails the row instead of dereferencing null.
        QVERIFY(q);
        q->open(); // every declared field is in the table
        for (const auto& def : q->fieldDefs()) {
            auto* f = q->fieldByName(def.name);
            QCOMPARE(f->fieldName(), def.name);
            // Only text columns carry a declared width. It is compared with the server's
            // character_maximum_length for the same column and table.
            if (def.type == db::FieldType::Text) {
                // The table name is cut after its first dot and stripped of backticks, so
                // "`db`.`yesil_kart`" becomes "yesil_kart". A name without a dot gives an empty
                // table name, no row, and an empty width.
                const QString width = sql(
                    QStringLiteral("select character_maximum_length from information_schema.columns "
                                   "where table_schema = database() and column_name = \"%1\" and "
                                   "table_name = \"%2\"")
                        .arg(def.name, q->tableName().section(QLatin1Char('.'), 1).remove(QLatin1Char('`'))));
                // An empty result converts to 0, so a column the server lacks fails unless its
                // declared size is 0.
                QCOMPARE(width.toInt(), def.size);
            }
        }
        // the declared fields come first, in the declared order, as the grids list them
        for (size_t i = 0; i < q->fieldDefs().size(); ++i)
            QCOMPARE(q->field(int(i))->fieldName(), q->fieldDefs()[i].name);
        // Closed so the next row, and the next slot, open the queries afresh.
        q->close();
    }

    void labels() {
        auto& q = m_dm->ZQuery_Yesil_Kart;
        q.open();
        QCOMPARE(reg("adi_soyadi")->displayLabel(), QStringLiteral("Adı Soyadı"));
        QCOMPARE(reg("SMS")->displayLabel(), QStringLiteral("SMS"));
        // The label comes from the declaration, not from the column name: sms_gonderildi_mi shows
        // as "İptal".
        QCOMPARE(reg("sms_gonderildi_mi")->displayLabel(), QStringLiteral("İptal"));
        QCOMPARE(reg("ysIlKodu")->displayLabel(), QStringLiteral("Yeşil Kart İl Kodu"));
        q.close();
        // ZQuery1 reads the same register columns but declares no labels, so the label falls back
        // to the column name.
        m_dm->ZQuery1.open();
        QCOMPARE(m_dm->ZQuery1.fieldByName(QStringLiteral("adi_soyadi"))->displayLabel(),
                 QStringLiteral("adi_soyadi"));
        m_dm->ZQuery1.close();
    }

    void composedValues_data() {
        // The input list follows the order of the names array in composedValues.
        QTest::addColumn<QStringList>("input"); // ad, soyad, typed address, koy, mahalle, csbm, dis, ic, il
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("afterPartsChange"); // "Mahalle" becomes "Yeni"
        // The name joins first name and surname with one space even when both are empty, giving "
        // ". With no parts the address stays empty, and after the change it is just "Yeni".
        QTest::newRow("both names empty, no address parts")
            << QStringList{"", "", "", "", "", "", "", "", ""} << " "
            << ""
            << "Yeni";
        // Trailing space kept: "Ayşe" plus " " plus an empty surname.
        QTest::newRow("surname empty") << QStringList{"Ayşe", "", "", "", "", "", "", "", ""} << "Ayşe "
                                       << ""
                                       << "Yeni";
        // The lookups' province text when the service has no address; parts of blanks are empty.
        QTest::newRow("province text alone")
            << QStringList{"Ali", "Işık", "", "", "", " ", "", "", "KUZEYOVA ilinde kaydı yoktur."}
            << "Ali Işık"
            << "KUZEYOVA ilinde kaydı yoktur."
            << "Yeni KUZEYOVA ilinde kaydı yoktur.";
        // Without a village the town form joins mahalle, csbm, outer door and province with
        // spaces. Empty parts are dropped, here the inner door.
        QTest::newRow("town form, no inner door")
            << QStringList{"Ali", "Işık", "", "", "M", "S", "12", "", "P"} << "Ali Işık"
            << "M S 12 P"
            << "Yeni S 12 P";
        // The inner door always comes after "/ ", even when it is the only door: "M / 3".
        QTest::newRow("town form, inner door alone")
            << QStringList{"Ali", "Işık", "", "", "M", "", "", "3", ""} << "Ali Işık"
            << "M / 3"
            << "Yeni / 3";
        // With a village the province follows " / ", so "K" and "P" give "K / P". After the
        // change, "Yeni" is inserted after the village.
        QTest::newRow("village form, no doors")
            << QStringList{"Ali", "Işık", "", "K", "", "", "", "", "P"} << "Ali Işık"
            << "K / P"
            << "K Yeni / P";
        QTest::newRow("town form") << QStringList{"Ali", "Işık", "", "", "M", "S", "12", "3", "P"}
                                   << "Ali Işık"
                                   << "M S 12 / 3 P"
                                   << "Yeni S 12 / 3 P";
        QTest::newRow("village form")
            << QStringList{"Ali", "Işık", "", "K", "M", "S", "12", "3", "P"} << "Ali Işık"
            << "K M S 12 / 3 / P"
            << "K Yeni S 12 / 3 / P";
        // A typed address is neither replaced on insert nor recomposed when the parts change
        // later.
        QTest::newRow("typed address kept")
            << QStringList{"Ali", "Işık", "Eski adres", "K", "M", "S", "12", "3", "P"} << "Ali Işık"
            << "Eski adres"
            << "Eski adres";
        // The name is cut to 40: 30 A + space + 9 B. The address is cut to 80: 40 m + space + 39
        // s. The cut address still counts as composed, since the change rebuilds it at 53
        // characters, under the limit.
        QTest::newRow("cut at 40 and 80")
            << QStringList{QString(30, 'A'),
                           QString(30, 'B'),
                           "",
                           "",
                           QString(40, 'm'),
                           QString(40, 's'),
                           "1",
                           "2",
                           "P"}
            << QString(30, 'A') + " " + QString(9, 'B') << QString(40, 'm') + " " + QString(39, 's')
            << "Yeni " + QString(40, 's') + " 1 / 2 P";
    }
    // The same rules whoever saves: the register query, or the writer the import, the lookups and
    // the print commands use.
    void composedValues() {
        QFETCH(QStringList, input);
        QFETCH(QString, fullName);
        QFETCH(QString, address);
        QFETCH(QString, afterPartsChange);
        const char* names[] = {"sbAd",
                               "sbSoyad",
                               "ysIkametAdresi",
                               "sbadrKoyAdresi_Koy",
                               "sbadrKoyAdresi_Mahalle",
                               "sbadrKoyAdresi_Csbm",
                               "sbadrKoyAdresi_DisKapiNo",
                               "sbadrKoyAdresi_IcKapiNo",
                               "sbadrKoyAdresi_Il"};
        auto& q = m_dm->ZQuery_Yesil_Kart;
        // Both passes expect the same results, so the query's post and RegisterWriter must apply
        // identical rules.
        for (const bool viaWriter : {false, true}) {
            // Emptied each pass so exactly one row exists and sql() reads that row.
            m_dm->ZConnection1.execute(QStringLiteral("delete from yesil_kart"));
            q.close();
            // Resets the statement so the query lists the whole table, whatever statement it had
            // before.
            q.setSql(QStringLiteral("select * from yesil_kart"));
            q.open();
            data::RegisterWriter writer(m_dm->ZConnection1);
            if (viaWriter) {
                std::vector<data::RegisterRecord> rows(1);
                for (int i = 0; i < 9; ++i)
                    rows[0].setText(names[i], input[i]);
                QVERIFY(writer.insert(rows).saved());
            } else {
                // The query path: the rules run on post, not as each field is set.
                q.append();
                for (int i = 0; i < 9; ++i)
                    reg(names[i])->setAsString(input[i]);
                q.post();
            }
            QCOMPARE(sql(QStringLiteral("select adi_soyadi from yesil_kart")), fullName);
            QCOMPARE(sql(QStringLiteral("select ysIkametAdresi from yesil_kart")), address);
            // a later change of the parts composes a composed address again, a typed one stays;
            // the name follows
            q.close();
            // Reopened so the query holds the row as the server stored it, composed values
            // included.
            q.open();
            if (viaWriter) {
                // Starts from the current row's values; only the mahalle and the surname change.
                data::RegisterRecord r = data::RegisterRecord::fromQuery(q);
                r.setText("sbadrKoyAdresi_Mahalle", QStringLiteral("Yeni"));
                r.setText("sbSoyad", QStringLiteral("Öz"));
                QVERIFY(writer.update(r).saved());
            } else {
                q.edit();
                reg("sbadrKoyAdresi_Mahalle")->setAsString(QStringLiteral("Yeni"));
                reg("sbSoyad")->setAsString(QStringLiteral("Öz"));
                q.post();
            }
            // Recomposed with the new mahalle, or unchanged when the address was typed.
            QCOMPARE(sql(QStringLiteral("select ysIkametAdresi from yesil_kart")), afterPartsChange);
            QCOMPARE(sql(QStringLiteral("select adi_soyadi from yesil_kart")),
                     input[0] + QStringLiteral(" Öz"));
        }
    }

    // Uses the register row composedValues left, with surname "Öz".
    void historySaveRunsTheRulesOnTheRegisterRow() {
        auto& q = m_dm->ZQuery_Yesil_Kart;
        auto& h = m_dm->ZQuery_Yesil_Kart_Basvurular;
        q.close();
        q.open();
        h.close();
        h.open();
        // register row not in edit mode: the history save is refused
        h.append();
        h.fieldByName(QStringLiteral("sbTCKimlikNo"))->setAsString(QStringLiteral("1"));
        try {
            // Must throw NotEditing; reaching QFAIL means the history row was stored.
            h.post();
            QFAIL("saved");
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), DbErrorKind::NotEditing);
        }
        // A refused save stores nothing.
        QCOMPARE(sql(QStringLiteral("select count(*) from yesil_kart_basvurular")), QStringLiteral("0"));
        // register row in edit mode: the history row is saved and the register row's name refreshed
        q.edit();
        reg("sbAd")->setAsString(QStringLiteral("Zeynep"));
        h.post();
        // Refreshed in memory before the register row itself is posted; the server keeps the old
        // name until q.post().
        QCOMPARE(reg("adi_soyadi")->asString(), QStringLiteral("Zeynep Öz"));
        QCOMPARE(sql(QStringLiteral("select count(*) from yesil_kart_basvurular")), QStringLiteral("1"));
        q.post();
        QCOMPARE(sql(QStringLiteral("select adi_soyadi from yesil_kart")), QStringLiteral("Zeynep Öz"));
    }

    void programSettings() {
        using namespace data;
        // Expects the seeded value "1000" of the test database.
        QCOMPARE(readSetting(*m_dm, setting::kayit_limiti), QStringLiteral("1000"));
        writeSetting(*m_dm, setting::kayit_limiti, QStringLiteral("3000"));
        QCOMPARE(readSetting(*m_dm, setting::kayit_limiti), QStringLiteral("3000"));
        // the server's Turkish collation matches keys without regard to letter case, the Turkish way:
        // capital I is the capital of dotless ı, not of i
        QCOMPARE(readSetting(*m_dm, QStringLiteral("KAyit_limiti")), QStringLiteral("3000"));
        // Under Turkish collation, "I" matches "ı", so "LIMITI" is not "limiti" and the read is
        // empty.
        QCOMPARE(readSetting(*m_dm, QStringLiteral("KAYIT_LIMITI")), QString());
        // a value is cut to 250
        writeSetting(*m_dm, setting::TANIM_MEMUR_BILGISI, QString(300, QLatin1Char('x')));
        QCOMPARE(readSetting(*m_dm, setting::TANIM_MEMUR_BILGISI).size(), 250);
        // keys with quotes and backslashes stay inside the literal
        QCOMPARE(readSetting(*m_dm, QStringLiteral("x\" or \"1\"=\"1")), QString());
        QCOMPARE(readSetting(*m_dm, QStringLiteral("kayit_limiti\\")), QString());
        // the definitions pattern
        m_dm->ZQuery_sys_var.close();
        // The definitions statement includes TANIM_IL_KODU and excludes kayit_limiti.
        m_dm->ZQuery_sys_var.setSql(definitionsStatement());
        m_dm->ZQuery_sys_var.open();
        QVERIFY(m_dm->ZQuery_sys_var.locate(QStringLiteral("sys_name"), setting::TANIM_IL_KODU));
        QVERIFY(!m_dm->ZQuery_sys_var.locate(QStringLiteral("sys_name"), setting::kayit_limiti));
        // a missing row reads empty and cannot be written; nothing is stored
        m_dm->ZConnection1.execute(QStringLiteral("delete from sys_var where sys_name = \"kayit_limiti\""));
        QCOMPARE(readSetting(*m_dm, setting::kayit_limiti), QString());
        // Counted before the refused write to show it adds no row.
        const QString count = sql(QStringLiteral("select count(*) from sys_var"));
        try {
            writeSetting(*m_dm, setting::kayit_limiti, QStringLiteral("3000"));
            QFAIL("written");
        } catch (const DbError& e) {
            // The error names sys_name as the required field.
            QCOMPARE(e.kind(), DbErrorKind::RequiredField);
            QVERIFY(e.message().contains(QLatin1String("sys_name")));
        }
        QCOMPARE(sql(QStringLiteral("select count(*) from sys_var")), count);
        // The refused write does not leave the settings query in edit mode.
        QVERIFY(!m_dm->ZQuery_sys_var.isEditing());
        // two rows with one key: the first is read and written
        m_dm->ZConnection1.execute(QStringLiteral("insert into sys_var (sys_name, sys_value) values "
                                                  "(\"kayit_limiti\", \"10\"), (\"kayit_limiti\", \"20\")"));
        // With the key twice, the row with the lower id ("10") is read. The write changes only
        // that row, giving "30,20".
        QCOMPARE(readSetting(*m_dm, setting::kayit_limiti), QStringLiteral("10"));
        writeSetting(*m_dm, setting::kayit_limiti, QStringLiteral("30"));
        QCOMPARE(
            sql(QStringLiteral(
                "select group_concat(sys_value order by id) from sys_var where sys_name = \"kayit_limiti\"")),
            QStringLiteral("30,20"));
    }

    void initLeavesAnExistingDatabaseAlone() {
        // Changes one setting and removes another so the rerun can show what it keeps and what it
        // restores.
        m_dm->ZConnection1.execute(
            QStringLiteral("update sys_var set sys_value = \"5\" where sys_name = \"TANIM_IL_KODU\""));
        m_dm->ZConnection1.execute(
            QStringLiteral("delete from sys_var where sys_name = \"TANIM_ILCE_KODU\""));
        const auto report = data::initDatabase(m_db->params());
        QVERIFY(!report.databaseCreated);
        QVERIFY(report.tablesCreated.isEmpty());
        // Also shows the changed value "5" is not reset and the single bilgiler row is not
        // duplicated.
        QCOMPARE(report.settingsAdded, 1); // only the missing key comes back
        QCOMPARE(data::readSetting(*m_dm, data::setting::TANIM_IL_KODU), QStringLiteral("5"));
        QCOMPARE(sql(QStringLiteral("select count(*) from bilgiler")), QStringLiteral("1"));
        // a fresh database gets everything
        TestDatabase empty(false);
        const auto fresh = data::initDatabase(empty.params());
        QCOMPARE(fresh.tablesCreated.size(), qsizetype(data::allTables().size()));
        QCOMPARE(fresh.triggersCreated.size(), 3);
        QCOMPARE(fresh.settingsAdded, 18); // with the list row limit and the update's size limit
    }
};

// Runs without a GUI application; Qt Test calls the private slots in declared order, which the
// shared state above needs.
QTEST_GUILESS_MAIN(TestDataModule)
#include "test_data_module.moc"
