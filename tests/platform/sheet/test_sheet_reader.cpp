// The first-sheet reader over real workbooks made by a spreadsheet program (.xls, .xlsx, .ods),
// CSV in both encodings, hand-made workbooks for what such a program never writes, and damaged or
// hostile files; the writer's files read back.
#include "SheetFiles.h"
#include "sheet/SheetReader.h"
#include "sheet/SheetWriter.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace ktn::sheet;
using ktn::test::makeXlsx;
using ktn::test::makeZip;
using ktn::test::writeFile;

Q_DECLARE_METATYPE(QList<QStringList>)

namespace {

QString fixture(const QString& name) {
    return QStringLiteral(KTN_TEST_DATA_DIR "/sheet/") + name;
}

// Every row as "number: cells", so a gap in the numbers shows in a comparison.
QStringList readAll(const QString& path, const SheetLimits& limits = {}) {
    auto reader = SheetReader::open(path, limits);
    QStringList out;
    SheetRow row;
    while (reader->next(row))
        out << QString::number(row.number) + QLatin1String(": ") + row.cells.join(u'|');
    return out;
}

// The notes of every row as "A6 birleşik", "B4 mantıksal" and so on.
QStringList notesOf(const QString& path) {
    static const char* names[] = {"değersiz formül", "birleşik", "mantıksal", "NUL", "sıfır formül"};
    auto reader = SheetReader::open(path);
    QStringList out;
    SheetRow row;
    while (reader->next(row))
        for (const CellNote& n : row.notes)
            out << columnLetters(n.column) + QString::number(row.number) + u' ' +
                       QString::fromUtf8(names[int(n.kind)]);
    return out;
}

QString errorOf(const QString& path, const SheetLimits& limits = {}) {
    try {
        readAll(path, limits);
    } catch (const SheetError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

const QStringList kListRows = {
    QStringLiteral("1: TC Kimlik No|Aile Hekimi|Not"),
    QStringLiteral("2: 12345678901|Dr. Ayşe Çığır|3,5"),
    QStringLiteral("3: 10000000146||ikinci sütun boş"),
    QStringLiteral("4: 12345678901|Dr. Şükrü Öğüt|birleşik"),
    QStringLiteral("5: 10000000146|05.03.2024|7"),
    QStringLiteral("6: |boşluktan sonra"),
    QStringLiteral("7: 99999999999|okunmamalı"),
};

} // namespace

class TestSheetReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The same sheet saved by a spreadsheet program in three formats reads the same: an 11-digit
    // number cell gives its digits, a fraction a decimal comma, a date cell dd.MM.yyyy, formulas
    // their values, the second cell of a merged range nothing, and the second sheet is not read.
    void workbooksFromASpreadsheetProgram_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("format");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("xls") << "list.xls" << int(SheetFormat::Xls) << kListRows;
        QTest::newRow("xlsx") << "list.xlsx" << int(SheetFormat::Xlsx) << kListRows;
        QTest::newRow("ods") << "list.ods" << int(SheetFormat::Ods) << kListRows;
    }
    void workbooksFromASpreadsheetProgram() {
        QFETCH(QString, file);
        QFETCH(int, format);
        QFETCH(QStringList, rows);
        QCOMPARE(int(SheetReader::detect(fixture(file))), format);
        QCOMPARE(readAll(fixture(file)), rows);
        // Read again from the start.
        auto reader = SheetReader::open(fixture(file));
        SheetRow row;
        while (reader->next(row)) {
        }
        reader->rewind();
        QVERIFY(reader->next(row));
        QCOMPARE(row.number, 1);
    }

    // Formulas over a second sheet (TEXT of a number, VLOOKUP of a doctor) give the values the
    // program stored, in every kind of file; a boolean reads DOĞRU everywhere and is noted; a value
    // kept under a merged range is not read but noted. The spreadsheet program stores 0 as the
    // value of a text formula in an .xls (no STRING record): read as 0 and noted for the preview.
    void formulasFromASpreadsheetProgram_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("divByZero");
        QTest::addColumn<QStringList>("textFormulas");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("xls") << "formulas.xls"
                             << "#SAYI/0!" << QStringList{"0|0", "0|0"}
                             << QStringList{"A2 sıfır formül", "B2 sıfır formül", "A3 sıfır formül",
                                            "B3 sıfır formül", "B4 mantıksal",    "A6 birleşik"};
        const QStringList computed = {"12345678950|Dr. Ayşe Çığır", "10000000146|Dr. Şükrü Öğüt"};
        const QStringList notes = {"B4 mantıksal", "A6 birleşik"};
        QTest::newRow("xlsx") << "formulas.xlsx"
                              << "#DIV/0!" << computed << notes;
        QTest::newRow("ods") << "formulas.ods"
                             << "#DIV/0!" << computed << notes;
    }
    void formulasFromASpreadsheetProgram() {
        QFETCH(QString, file);
        QFETCH(QString, divByZero);
        QFETCH(QStringList, textFormulas);
        QFETCH(QStringList, notes);
        const QStringList rows = {
            "1: TC Kimlik No|Aile Hekimi|Sayı|Kod",
            "2: " + textFormulas[0] + "|12345678950|1",
            "3: " + textFormulas[1] + "|10000000146|2",
            "4: 10000000078|DOĞRU|10000000078|05.03.2024",
            "5: birleşik|" + divByZero,
            "6: |altta",
        };
        QCOMPARE(readAll(fixture(file)), rows);
        QCOMPARE(notesOf(fixture(file)), notes);
    }

    // .xls files of other programs and older versions, made by make-biff.py: BIFF5 with a Turkish
    // code page and without one (Windows-1254 then), a bare BIFF2 sheet, a workbook of ten sheets
    // whose shared strings run over a CONTINUE record; a text formula whose value was never
    // stored reads empty with a note.
    void otherXlsFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("notes");
        const QStringList biff5 = {"1: TC Kimlik No|Aile Hekimi", "2: 12345678950|Dr. Şükrü Öğüt",
                                   "3: 10000000146|Dr. Ayşe Çığır"};
        QTest::newRow("BIFF5") << "biff5.xls" << biff5 << QStringList{};
        QTest::newRow("BIFF5 without code page") << "biff5-kodsuz.xls" << biff5 << QStringList{};
        QTest::newRow("BIFF2") << "biff2.xls"
                               << QStringList{"1: TC Kimlik No|Aile Hekimi", "2: 12345678950|Dr. Şükrü Öğüt",
                                              "3: 10000000146|42"}
                               << QStringList{};
        QTest::newRow("BIFF8, ten sheets")
            << "biff8-on-sayfa.xls"
            << QStringList{"1: TC Kimlik No|Aile Hekimi", "2: 10000000146|Dr. Ayşe Çığır", "3: |DOĞRU",
                           "4: 10000000078|Dr. Şükrü Öğüt|7"}
            << QStringList{"A3 değersiz formül", "B3 mantıksal"};
    }
    void otherXlsFiles() {
        QFETCH(QString, file);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, notes);
        QCOMPARE(int(SheetReader::detect(fixture(file))), int(SheetFormat::Xls));
        QCOMPARE(readAll(fixture(file)), rows);
        QCOMPARE(notesOf(fixture(file)), notes);
    }

    void csv_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("UTF-8 with BOM, semicolons, CRLF")
            << QByteArray("\xEF\xBB\xBFTC;Hekim\r\n12345678901;Dr. \xC5\x9E\xC3\xBCkr\xC3\xBC "
                          "\xC4\xB0\xC4\x9F\x64\xC4\xB1r\r\n")
            << QStringList{"1: TC|Hekim", "2: 12345678901|Dr. Şükrü İğdır"};
        QTest::newRow("UTF-8 without BOM, commas")
            << QByteArray("TC,Hekim\n12345678901,\xC3\x87\x61\xC4\x9Flar\n")
            << QStringList{"1: TC|Hekim", "2: 12345678901|Çağlar"};
        QTest::newRow("Windows-1254, tabs")
            << QByteArray("TC\tHekim\n12345678901\tDr. \xDE\xFCkr\xFC \xDD\xF0\x64\xFDr\n")
            << QStringList{"1: TC|Hekim", "2: 12345678901|Dr. Şükrü İğdır"};
        QTest::newRow("quoted separators, quotes and line breaks")
            << QByteArray("a;\"b;c\";\"say \"\"merhaba\"\"\";\"iki\nsat\xC4\xB1r\"\n1;2\n")
            << QStringList{"1: a|b;c|say \"merhaba\"|iki\nsatır", "2: 1|2"};
        QTest::newRow("blank lines keep their numbers, no final line break")
            << QByteArray("a;b\n\n;\nc;d") << QStringList{"1: a|b", "4: c|d"};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
    }
    void csv() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, rows);
        const QString path = m_dir.filePath(QStringLiteral("liste.csv"));
        writeFile(path, bytes);
        QCOMPARE(readAll(path), rows);
    }

    // What a spreadsheet program may write besides: inline and rich strings, numbers in exponent
    // notation, custom date formats, the 1904 date system, cells without references.
    void handMadeXlsx_data() {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QByteArray>("strings");
        QTest::addColumn<QByteArray>("styles");
        QTest::addColumn<QStringList>("expected");
        const QByteArray styles = "<numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy;@\"/>"
                                  "<numFmt numFmtId=\"165\" formatCode=\"&quot;Gün&quot; 0\"/></numFmts>"
                                  "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
                                  "<xf numFmtId=\"22\"/><xf numFmtId=\"20\"/></cellXfs>";
        QTest::newRow("numbers")
            << QByteArray("<row r=\"2\"><c r=\"A2\"><v>1.2345678901E10</v></c>"
                          "<c r=\"B2\"><v>12345678901.0</v></c><c r=\"C2\"><v>-0.25</v></c>"
                          "<c r=\"D2\" t=\"b\"><v>1</v></c><c r=\"E2\" t=\"e\"><v>#N/A</v></c></row>")
            << QByteArray() << QByteArray() << QStringList{"2: 12345678901|12345678901|-0,25|DOĞRU|#N/A"};
        QTest::newRow("dates by style")
            << QByteArray(
                   "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45356</v></c><c r=\"B1\" s=\"2\"><v>45356</v></c>"
                   "<c r=\"C1\" s=\"3\"><v>45356.5</v></c><c r=\"D1\" s=\"4\"><v>0.75</v></c>"
                   "<c r=\"E1\" t=\"d\"><v>2024-03-05T00:00:00</v></c></row>")
            << QByteArray() << styles
            << QStringList{"1: 05.03.2024|45356|05.03.2024 12:00:00|18:00:00|05.03.2024"};
        QTest::newRow("inline and rich strings, no references")
            << QByteArray("<row><c t=\"inlineStr\"><is><t>satır </t></is></c><c t=\"s\"><v>0</v></c></row>"
                          "<row><c/><c t=\"inlineStr\"><is><r><t>Ay</t></r><r><t>şe</t></r></is></c></row>")
            << QByteArray("<si><r><t>Dr. </t></r><r><t>Öğüt</t></r><rPh><t>okunuş</t></rPh></si>")
            << QByteArray() << QStringList{"1: satır |Dr. Öğüt", "2: |Ayşe"};
        QTest::newRow("empty sheet") << QByteArray() << QByteArray() << QByteArray() << QStringList{};
        QTest::newRow("rows without values")
            << QByteArray("<row r=\"1\"><c r=\"A1\" s=\"1\"/></row><row r=\"2\"/>") << QByteArray() << styles
            << QStringList{};
    }
    void handMadeXlsx() {
        QFETCH(QByteArray, rows);
        QFETCH(QByteArray, strings);
        QFETCH(QByteArray, styles);
        QFETCH(QStringList, expected);
        const QString path = m_dir.filePath(QStringLiteral("el.xlsx"));
        QVERIFY(makeXlsx(path, rows, strings, styles));
        QCOMPARE(readAll(path), expected);
    }

    // The last row a spreadsheet holds is read; one past it is not a sheet a program made. A cell
    // of 100,000 characters is read whole.
    void largeRowNumbersAndCells() {
        const QString path = m_dir.filePath(QStringLiteral("buyuk.xlsx"));
        const QByteArray longText(100'000, 'x');
        QVERIFY(
            makeXlsx(path, "<row r=\"1\"><c t=\"inlineStr\"><is><t>" + longText +
                               "</t></is></c></row><row r=\"1048576\"><c r=\"B1048576\"><v>5</v></c></row>"));
        const QStringList rows = readAll(path);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].size(), 3 + 100'000);
        QCOMPARE(rows[1], QStringLiteral("1048576: |5"));

        QVERIFY(makeXlsx(path, "<row r=\"1048577\"><c><v>5</v></c></row>"));
        QVERIFY(errorOf(path).startsWith(kErrTooLarge.arg("buyuk.xlsx").section(u'(', 0, 0)));
    }

    // Files that are not what they claim, or are broken, or hostile: a Turkish message, no crash.
    void refusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // the message up to its first parenthesis
        QTest::newRow("random bytes") << "rastgele.xlsx" << kErrNotWorkbook.arg("rastgele.xlsx");
        QTest::newRow("truncated xlsx") << "yarim.xlsx" << kErrDamaged.arg("yarim.xlsx").section(u'(', 0, 0);
        QTest::newRow("truncated xls") << "yarim.xls" << kErrDamaged.arg("yarim.xls").section(u'(', 0, 0);
        QTest::newRow("zip that is no workbook") << "baska.xlsx" << kErrNotWorkbook.arg("baska.xlsx");
        // libzip's own English text never reaches the message
        QTest::newRow("zip header, then no zip")
            << "pk.xlsx" << kErrDamaged.arg("pk.xlsx", QStringLiteral("bir zip arşivi değil"));
        QTest::newRow("broken sheet XML")
            << "bozuk.xlsx" << kErrDamaged.arg("bozuk.xlsx").section(u'(', 0, 0);
        QTest::newRow("shared string out of range")
            << "ortak.xlsx" << kErrDamaged.arg("ortak.xlsx").section(u'(', 0, 0);
        QTest::newRow("encrypted office file") << "sifreli.xlsx" << kErrEncrypted.arg("sifreli.xlsx");
        QTest::newRow("encrypted ods") << "sifreli.ods" << kErrEncrypted.arg("sifreli.ods");
        QTest::newRow("missing file") << "yok.xlsx" << kErrNotFound.arg("yok.xlsx");
        // read once, its rows would be gone after the look at its head
        QTest::newRow("a pipe") << "boru.csv" << kErrNotRegularFile.arg("boru.csv");
        QTest::newRow("password-protected xls") << "korumali.xls" << kErrEncrypted.arg("korumali.xls");
        QTest::newRow("web page saved as xls") << "sayfa.xls" << kErrHtml.arg("sayfa.xls");
        QTest::newRow("Excel 2003 XML")
            << "xml2003.xls" << kErrNotSupported.arg("xml2003.xls").section(u'(', 0, 0);
        QTest::newRow("csv of two encodings")
            << "karisik.csv" << kErrMixedEncoding.arg("karisik.csv").section(u'(', 0, 0);
        QTest::newRow("unclosed quote in csv")
            << "tirnak.csv" << kErrDamaged.arg("tirnak.csv").section(u'(', 0, 0);
    }
    void refusals() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        const QByteArray xlsx = ktn::test::readFile(fixture("list.xlsx"));
        const QByteArray xls = ktn::test::readFile(fixture("list.xls"));
        std::unique_ptr<QProcess> writer;
        if (name == u"rastgele.xlsx") {
            QByteArray bytes;
            for (int i = 0; i < 5000; ++i)
                bytes.append(char((i * 7919) % 256));
            writeFile(path, bytes);
        } else if (name == u"yarim.xlsx") {
            writeFile(path, xlsx.left(xlsx.size() / 2));
        } else if (name == u"yarim.xls") {
            writeFile(path, xls.left(xls.size() / 3));
        } else if (name == u"boru.csv") {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
            // a writer on the other end, so that opening the pipe does not wait
            writer = std::make_unique<QProcess>();
            writer->start(QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"), QStringLiteral("printf 'TC;Doktor\\n' > '%1'").arg(path)});
            QVERIFY(writer->waitForStarted());
        } else if (name == u"pk.xlsx") {
            writeFile(path, "PK\x03\x04garbagegarbagegarbage");
        } else if (name == u"baska.xlsx") {
            QVERIFY(makeZip(path, {{"readme.txt", "merhaba"}}));
        } else if (name == u"bozuk.xlsx") {
            QVERIFY(makeXlsx(path, "<row r=\"1\"><c><v>1</v></row>"));
        } else if (name == u"ortak.xlsx") {
            QVERIFY(makeXlsx(path, "<row r=\"1\"><c t=\"s\"><v>3</v></c></row>", "<si><t>a</t></si>"));
        } else if (name == u"sifreli.xlsx") {
            // What an Office program writes for a password-protected workbook: a compound file
            // with an "EncryptedPackage" stream.
            QByteArray bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
            bytes.append(QByteArray(504, '\0'));
            for (char c : QByteArrayLiteral("EncryptedPackage"))
                if (c) bytes.append(c).append('\0');
            bytes.append(QByteArray(2000, '\0'));
            writeFile(path, bytes);
        } else if (name == u"sifreli.ods") {
            QVERIFY(
                makeZip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                               {"content.xml", QByteArray(300, '\x7f')},
                               {"META-INF/manifest.xml",
                                "<manifest:manifest><manifest:file-entry manifest:full-path=\"content.xml\">"
                                "<manifest:encryption-data/></manifest:file-entry></manifest:manifest>"}}));
        } else if (name == u"korumali.xls") {
            QVERIFY(QFile::copy(fixture(name), path));
        } else if (name == u"sayfa.xls") {
            writeFile(path, "\xEF\xBB\xBF\r\n<html><head><meta charset=\"utf-8\"></head><body><table>"
                            "<tr><td>TC</td><td>Hekim</td></tr></table></body></html>");
        } else if (name == u"xml2003.xls") {
            writeFile(path, "<?xml version=\"1.0\"?><Workbook "
                            "xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"></Workbook>");
        } else if (name == u"karisik.csv") {
            // Windows-1254 lines past the first megabyte, then a UTF-8 one.
            QByteArray bytes;
            while (bytes.size() < (1 << 20) + 1000)
                bytes += "12345678901;Dr. \xDE\xFCkr\xFC\n";
            bytes += "10000000146;Dr. \xC5\x9E\xC3\xBCkr\xC3\xBC\n";
            writeFile(path, bytes);
        } else if (name == u"tirnak.csv") {
            writeFile(path, "a;\"b\nc;d\n");
        }
        QCOMPARE(errorOf(path).left(expected.size()), expected);
        if (writer) {
            writer->kill();
            writer->waitForFinished();
        }
    }

    // A zip bomb posing as a workbook: the sheet's XML is read only up to the limit, whatever
    // its header says, and the reader stops with a message instead of taking memory or hours.
    void zipBomb() {
        const QString path = m_dir.filePath(QStringLiteral("bomba.xlsx"));
        QByteArray rows;
        const QByteArray row =
            "<row><c t=\"inlineStr\"><is><t>" + QByteArray(1000, 'a') + "</t></is></c></row>";
        rows.reserve(row.size() * 20'000);
        for (int i = 0; i < 20'000; ++i)
            rows += row; // 20 MB of XML, a few kilobytes zipped
        QVERIFY(makeXlsx(path, rows));
        QVERIFY(QFileInfo(path).size() < 1'000'000);
        SheetLimits limits;
        limits.maxSheetXmlBytes = 4 << 20;
        QVERIFY(errorOf(path, limits).startsWith(kErrTooLarge.arg("bomba.xlsx").section(u'(', 0, 0)));
        // The same file within the limit reads.
        limits.maxSheetXmlBytes = 64 << 20;
        QCOMPARE(readAll(path, limits).size(), 20'000);
    }

    // The 1904 date system, written "1" by one program and "true" by another; a workbook found
    // through the package's relationships in a place of its own; NUL characters taken out of a
    // cell with a note.
    void xlsxPackages_data() {
        QTest::addColumn<QByteArray>("date1904");
        QTest::addColumn<QString>("folder");
        QTest::newRow("1904 as 1") << QByteArray("1") << "xl";
        QTest::newRow("1904 as true") << QByteArray("true") << "xl";
        QTest::newRow("1900, workbook elsewhere") << QByteArray("0") << "kitap";
    }
    void xlsxPackages() {
        QFETCH(QByteArray, date1904);
        QFETCH(QString, folder);
        const QString path = m_dir.filePath(QStringLiteral("paket.xlsx"));
        const QByteArray f = folder.toUtf8();
        QVERIFY(makeZip(
            path,
            {{"_rels/.rels",
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/officeDocument\" Target=\"/" +
                  f + "/kitap.xml\"/></Relationships>"},
             {folder + "/kitap.xml",
              "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
              "<workbookPr date1904=\"" +
                  date1904 +
                  "\"/><sheets><sheet name=\"A\" sheetId=\"1\" "
                  "r:id=\"s\"/></sheets></workbook>"},
             {folder + "/_rels/kitap.xml.rels",
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"s\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/worksheet\" Target=\"sayfa.xml\"/></Relationships>"},
             {folder + "/sayfa.xml",
              ktn::test::sheetXml(
                  "<row r=\"1\"><c s=\"1\"><v>45356</v></c><c t=\"inlineStr\"><is><t>ab</t></is>"
                  "</c></row>")},
             {folder + "/styles.xml",
              "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><cellXfs>"
              "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"}}));
        QCOMPARE(int(SheetReader::detect(path)), int(SheetFormat::Xlsx));
        const QString date = date1904 == "0" ? QStringLiteral("05.03.2024") : QStringLiteral("06.03.2028");
        QCOMPARE(readAll(path), QStringList{"1: " + date + "|ab"});
    }

    // A NUL byte past the start of a .csv is taken out of its cell, with a note.
    void nulInCsv() {
        const QString path = m_dir.filePath(QStringLiteral("nul.csv"));
        QByteArray bytes;
        for (int i = 2; i <= 400; ++i)
            bytes += "12345678901;Dr. Ay\xC5\x9F"
                     "e\n";
        bytes += QByteArray("10000000146;Dr.\0 Ali\n", 21);
        writeFile(path, bytes);
        QCOMPARE(readAll(path).last(), QStringLiteral("400: 10000000146|Dr. Ali"));
        QCOMPARE(notesOf(path), QStringList{"B400 NUL"});
    }

    // Every row of a written .csv has as many fields as its heading.
    void csvRowsHaveEveryField() {
        const QString path = m_dir.filePath(QStringLiteral("alanlar.csv"));
        auto w = SheetWriter::create(path);
        w->writeRow({"a", "b", "c"}, true);
        w->writeRow({"1"});
        w->writeCell(2, u"2");
        w->endRow();
        w->endRow();
        w->close();
        QCOMPARE(ktn::test::readFile(path), QByteArray("\xEF\xBB\xBF"
                                                       "a;b;c\r\n1;;\r\n;2;\r\n;;\r\n"));
    }

    // A .csv field a spreadsheet would evaluate gets an apostrophe before it; numbers with a sign
    // stay numbers, and the reader gives the field as it was written.
    void csvFieldsThatStartLikeFormulas_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("formula") << "=HYPERLINK(\"http://x\";\"Ad\")"
                                 << QByteArray("\"'=HYPERLINK(\"\"http://x\"\";\"\"Ad\"\")\"");
        QTest::newRow("plus") << "+90 312 123 45 67" << QByteArray("'+90 312 123 45 67");
        QTest::newRow("minus formula") << "-1+A1" << QByteArray("'-1+A1");
        QTest::newRow("at") << "@SUM(A1)" << QByteArray("'@SUM(A1)");
        QTest::newRow("tab") << "\t=1" << QByteArray("'\t=1");
        QTest::newRow("carriage return") << "\r=1" << QByteArray("\"'\r=1\"");
        QTest::newRow("sign only") << "-" << QByteArray("'-");
        QTest::newRow("negative number") << "-5" << QByteArray("-5");
        QTest::newRow("signed fraction") << "+3,25" << QByteArray("+3,25");
        QTest::newRow("inside") << "a=b" << QByteArray("a=b");
    }
    void csvFieldsThatStartLikeFormulas() {
        QFETCH(QString, value);
        QFETCH(QByteArray, written);
        const QString path = m_dir.filePath(QStringLiteral("formul.csv"));
        auto w = SheetWriter::create(path);
        w->writeRow({"x", value});
        w->close();
        QCOMPARE(ktn::test::readFile(path), "\xEF\xBB\xBFx;" + written + "\r\n");
        QCOMPARE(startsLikeFormula(value), written.startsWith('\'') || written.startsWith("\"'"));
    }

    void values_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("date");
        QTest::newRow("11 digits") << 12345678901.0 << "12345678901"
                                   << "";
        QTest::newRow("fraction") << 3.25 << "3,25"
                                  << "";
        QTest::newRow("negative") << -7.0 << "-7"
                                  << "";
        QTest::newRow("1 March 1900") << 61.0 << "61"
                                      << "01.03.1900";
        QTest::newRow("28 February 1900") << 59.0 << "59"
                                          << "28.02.1900";
        QTest::newRow("with time") << 45356.25 << "45356,25"
                                   << "05.03.2024 06:00:00";
    }
    void values() {
        QFETCH(double, value);
        QFETCH(QString, number);
        QFETCH(QString, date);
        QCOMPARE(numberText(value), number);
        if (!date.isEmpty()) QCOMPARE(serialDateText(value), date);
    }

    // The writer's files read back cell for cell: text that looks like a number stays text with
    // all its digits and its leading zero, Turkish letters survive, an over-long cell is cut.
    void writerRoundTrip_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("xlsx") << "yazilan.xlsx";
        QTest::newRow("csv") << "yazilan.csv";
    }
    void writerRoundTrip() {
        QFETCH(QString, name);
        try {
            roundTrip(name);
        } catch (const SheetError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }
    void writerCannotCreate() {
        QVERIFY_THROWS_EXCEPTION(SheetError, SheetWriter::create(m_dir.filePath("yok/klasor/a.xlsx")));
    }

private:
    void roundTrip(const QString& name) {
        const QString path = m_dir.filePath(name);
        const QList<QStringList> rows = {
            {"sbTCKimlikNo", "adi_soyadi", "ysTarih", "not"},
            {"01234567890", "ŞÜKRÜ ÖĞÜT", "05.03.2024", "a;b \"c\"\nd"},
            {"12345678901", "", "", "1E+10"},
            {"", "İĞDIR ılık", "", QString(40'000, u'z')},
        };
        {
            auto w = SheetWriter::create(path);
            for (int r = 0; r < rows.size(); ++r)
                w->writeRow(rows[r], r == 0);
            w->close();
            QCOMPARE(w->rowsWritten(), 4);
            QCOMPARE(w->cellsCut(), name.endsWith(u"xlsx") ? 1 : 0);
        }
        auto reader = SheetReader::open(path);
        SheetRow row;
        for (int r = 0; r < rows.size(); ++r) {
            QVERIFY(reader->next(row));
            QCOMPARE(row.number, r + 1);
            QStringList want = rows[r];
            if (name.endsWith(u"xlsx")) want.last() = want.last().left(kMaxCellChars);
            while (!want.isEmpty() && want.last().isEmpty())
                want.removeLast();
            QCOMPARE(row.cells, want);
        }
        QVERIFY(!reader->next(row));
    }

    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSheetReader)
#include "test_sheet_reader.moc"
