// The .xlsx writer past the rows one sheet holds: the list goes on in sheets named as the first
// with " (2)", " (3)", each under the first sheet's heading, and every row is there once.
#include "sheet/SheetReader.h"
#include "sheet/SheetWriter.h"
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

using namespace ktn::sheet;

class TestSheetWriter : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // A member of the workbook, read as the program's sheet reader opens it (the workbook's zip
    // has the ZIP64 extensions, which the backup's stricter extraction does not take).
    static QString member(const QString& path, const QString& name) {
        int err = 0;
        zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
        if (!za) return {};
        QByteArray out;
        if (zip_file_t* f = zip_fopen(za, name.toUtf8().constData(), 0)) {
            char buffer[65536];
            zip_int64_t n = 0;
            while ((n = zip_fread(f, buffer, sizeof buffer)) > 0)
                out.append(buffer, qsizetype(n));
            zip_fclose(f);
        }
        zip_discard(za);
        return QString::fromUtf8(out);
    }
    // The text of every cell of a sheet's XML (the writer's inline strings), row by row.
    static QStringList rows(const QString& xml) {
        QStringList out;
        static const QRegularExpression row(QStringLiteral("<row [^>]*>(.*?)</row>"));
        static const QRegularExpression cell(QStringLiteral("<t[^>]*>([^<]*)</t>"));
        for (auto r = row.globalMatch(xml); r.hasNext();) {
            QStringList cells;
            for (auto c = cell.globalMatch(r.next().captured(1)); c.hasNext();)
                cells << c.next().captured(1);
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

private Q_SLOTS:
    void cleanup() { XlsxWriter::setSheetRowsForTesting(0); }

    void longListGoesOnInNextSheets_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<QStringList>("sheets"); // rows per sheet, joined by ","
        QTest::newRow("fills one sheet exactly") << 3 << QStringList{"Başlık|Ad,1|A1,2|A2,3|A3"};
        QTest::newRow("one row more") << 4 << QStringList{"Başlık|Ad,1|A1,2|A2,3|A3", "Başlık|Ad,4|A4"};
        QTest::newRow("three sheets")
            << 7 << QStringList{"Başlık|Ad,1|A1,2|A2,3|A3", "Başlık|Ad,4|A4,5|A5,6|A6", "Başlık|Ad,7|A7"};
    }
    void longListGoesOnInNextSheets() {
        QFETCH(int, records);
        QFETCH(QStringList, sheets);
        XlsxWriter::setSheetRowsForTesting(4); // the heading and three records
        const QString path = m_dir.filePath(QStringLiteral("uzun-%1.xlsx").arg(records));
        XlsxWriter w(path);
        w.writeCell(1, u"Başlık", true);
        w.writeCell(2, u"Ad", true);
        w.endRow();
        for (int i = 1; i <= records; ++i) {
            w.writeCell(1, QString::number(i));
            const QByteArray name = "A" + QByteArray::number(i);
            w.writeCellUtf8(2, name.constData(), name.size());
            w.endRow();
        }
        w.close();
        QCOMPARE(w.sheets(), int(sheets.size()));

        const QString book = member(path, QStringLiteral("xl/workbook.xml"));
        for (int s = 0; s < sheets.size(); ++s) {
            const QString name = s == 0 ? QStringLiteral("Sayfa1") : QStringLiteral("Sayfa1 (%1)").arg(s + 1);
            QVERIFY2(book.contains(QStringLiteral("name=\"%1\"").arg(name)), qPrintable(name));
            QCOMPARE(rows(member(path, QStringLiteral("xl/worksheets/sheet%1.xml").arg(s + 1)))
                         .join(QLatin1Char(',')),
                     sheets[s]);
        }
        QVERIFY(member(path, QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheets.size() + 1)).isEmpty());
        // The program's own reader takes the first sheet as it always did.
        auto reader = SheetReader::open(path);
        SheetRow row;
        int read = 0;
        while (reader->next(row))
            ++read;
        QCOMPARE(read, std::min(records, 3) + 1);
    }
};

QTEST_GUILESS_MAIN(TestSheetWriter)
#include "test_sheet_writer.moc"
