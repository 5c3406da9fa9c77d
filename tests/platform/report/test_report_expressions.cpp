// Filling an object's text: fields, the system values, display formats, and expressions this
// engine does not know, which stay visible; and the bar codes' modules.
#include "report/Barcode.h"
#include "report/Expression.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

using namespace ktn::report;

// Every row of fill uses the same context from ctx(), so expected texts can rely on its fixed
// values.
class TestReportExpressions : public QObject {
    Q_OBJECT
    ExpressionContext ctx() const {
        // Fixed clock, page, total pages and line make the system values print known text; each
        // resolver returns nullopt for what it does not know, and the rows show such references
        // are left as written.
        ExpressionContext c;
        c.now = QDateTime(QDate(2009, 3, 5), QTime(14, 7, 9));
        c.page = 3;
        c.totalPages = 12;
        c.line = 41;
        c.field = [](const QString& ds, const QString& f) -> std::optional<QString> {
            if (ds != QLatin1String("frxDBDatasetYesilKart")) return std::nullopt;
            if (f == QLatin1String("sbAd")) return QStringLiteral("AYŞE");
            if (f == QLatin1String("ozel_kod_1")) return QStringLiteral("1234.5");
            // An empty string is a known value, unlike nullopt, so the bracket is replaced by
            // nothing: "([...bos...])" becomes "()".
            if (f == QLatin1String("bos")) return QString();
            if (f == QLatin1String("tarih")) return QStringLiteral("05.03.2009");
            if (f == QLatin1String("koseli")) return QStringLiteral("[Page#]"); // data is not evaluated again
            return std::nullopt;
        };
        // Variable values are expression text evaluated in turn: one is a quoted string, one
        // arithmetic, and one refers to itself.
        c.variable = [](const QString& name) -> std::optional<QString> {
            if (name == QLatin1String("Baslik")) return QStringLiteral("'Etiketler'");
            if (name == QLatin1String("Oran")) return QStringLiteral("2 * 3");
            if (name == QLatin1String("Kendi")) return QStringLiteral("<Kendi> + 1"); // never ends
            // Kat1 names Kat2 forty times, and so on: 40^4 operands, more than one text may cost.
            if (name.startsWith(QLatin1String("Kat"))) {
                // Kat1 to Kat4 each expand to 40 references to the next level and level 5 is "1",
                // so Kat4 is 40 ones and Kat1 would need 40^4 = 2,560,000 operands.
                const int level = name.mid(3).toInt();
                if (level >= 5) return QStringLiteral("1");
                QStringList terms;
                for (int i = 0; i < 40; ++i)
                    terms << QStringLiteral("<Kat%1>").arg(level + 1);
                return terms.join(QLatin1Char('+'));
            }
            return std::nullopt;
        };
        // Only band MasterData1 has aggregates, and SUM only of that exact expression text, so a
        // SUM over another band stays unevaluated.
        c.aggregate = [](const QString& fn, const QString& expr,
                         const QString& band) -> std::optional<double> {
            if (band != QLatin1String("MasterData1")) return std::nullopt;
            if (fn == QLatin1String("COUNT")) return 4;
            if (fn == QLatin1String("SUM") && expr == QLatin1String("<frxDBDatasetYesilKart.\"ozel_kod_1\">"))
                return 10.5;
            return std::nullopt;
        };
        return c;
    }

private Q_SLOTS:
    void fill_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // Arguments come as name, text, expected, kind, format, but are streamed in column order;
        // kind and format default to empty, meaning no display format.
        auto row = [](const char* name, const QString& t, const QString& e, const char* k = "",
                      const char* f = "") {
            QTest::newRow(name) << t << QString::fromLatin1(k) << QString::fromLatin1(f) << e;
        };
        row("literal", "Sağlık Müdürlüğü", "Sağlık Müdürlüğü");
        row("field", "Adı: [frxDBDatasetYesilKart.\"sbAd\"].", "Adı: AYŞE.");
        row("field in angle brackets", "[<frxDBDatasetYesilKart.\"sbAd\">]", "AYŞE");
        row("blanks inside", "[ frxDBDatasetYesilKart.\"sbAd\" ]", "AYŞE");
        row("empty field", "([frxDBDatasetYesilKart.\"bos\"])", "()");
        row("system values", "[Date] [Time] Sayfa [Page#] / [TotalPages#], satır [Line#]",
            "05.03.2009 14:07:09 Sayfa 3 / 12, satır 41");
        row("field value not evaluated again", "[frxDBDatasetYesilKart.\"koseli\"]", "[Page#]");
        row("unknown field stays", "[frxDBDatasetYesilKart.\"yok\"]", "[frxDBDatasetYesilKart.\"yok\"]");
        row("unknown dataset stays", "[Baska.\"sbAd\"]", "[Baska.\"sbAd\"]");
        row("function stays", "[IIF(<a>=1,'x','y')] ve [SUM(<ds.\"f\">,MasterData1)]",
            "[IIF(<a>=1,'x','y')] ve [SUM(<ds.\"f\">,MasterData1)]");
        // A bracket inside a bracket gives the inner value once, not a literal bracket around it.
        row("nested brackets", "[[Page#]]", "3");
        row("IIF", "[IIF(<frxDBDatasetYesilKart.\"sbAd\"> = 'AYŞE', 'evet', 'hayır')]", "evet");
        row("Copy, Pos, Length",
            "[Copy('Kestane', 2, 3)] [Pos('t', 'Kestane')] [Length(<frxDBDatasetYesilKart.\"sbAd\">)]",
            "est 4 4");
        // UpperCase and LowerCase map the dotted and dotless i pairs letter by letter: 'iı'
        // becomes 'İI' and back.
        row("Trim, UpperCase, LowerCase", "[Trim('  a ')]|[UpperCase('iı')]|[LowerCase('İI')]", "a|İI|iı");
        // Numbers print with a comma decimal: (2+3)*4 - 10/4 = 20 - 2.5 = 17,5; 7 div 2 = 3;
        // -1234.5 + 1 = -1233,5.
        row("arithmetic",
            "[(2 + 3) * 4 - 10 / 4] [7 div 2] [7 mod 2] [-<frxDBDatasetYesilKart.\"ozel_kod_1\"> + 1]",
            "17,5 3 1 -1233,5");
        row("text joined", "[<frxDBDatasetYesilKart.\"sbAd\"> + ' ' + 'HANIM']", "AYŞE HANIM");
        row("comparisons and logic", "[IIF((1 < 2) and not (3 = 4) or False, 'doğru', 'yanlış')]", "doğru");
        row("FormatFloat", "[FormatFloat('#,##0.00', <frxDBDatasetYesilKart.\"ozel_kod_1\">)]", "1.234,50");
        row("FormatDateTime, DateToStr",
            "[FormatDateTime('yyyy-mm-dd', <frxDBDatasetYesilKart.\"tarih\">)] [DateToStr(Date)]",
            "2009-03-05 05.03.2009");
        // Baslik evaluates to its quoted string without the quotes; Oran's text 2 * 3 gives 6.
        row("report variables", "[Baslik] [<Oran>]", "Etiketler 6");
        row("aggregates", "[SUM(<frxDBDatasetYesilKart.\"ozel_kod_1\">,MasterData1)] [COUNT(MasterData1)]",
            "10,5 4");
        // Division by zero, an unknown function, a self-referencing variable, too few arguments
        // and an aggregate over a band with no data each leave their bracket as written.
        row("what cannot be evaluated stays",
            "[1/0] [Format('%d', 1)] [Kendi] [Copy('a')] [SUM(<frxDBDatasetYesilKart.\"sbAd\">,Baska)]",
            "[1/0] [Format('%d', 1)] [Kendi] [Copy('a')] [SUM(<frxDBDatasetYesilKart.\"sbAd\">,Baska)]");
        // Templates are outside input: no expression may crash the program or keep it busy.
        row("whole-number division by a fraction or beyond 64 bits stays",
            "[7 div 0.5] [7 mod 0.4] [1e30 div 3] [5 mod 1e19]",
            "[7 div 0.5] [7 mod 0.4] [1e30 div 3] [5 mod 1e19]");
        // -9 div -1 = 9 and 7 mod -1 = 0 are evaluated, unlike the fraction and out-of-range rows
        // above.
        row("whole-number division by -1", "[-9 div -1] [7 mod -1]", "9 0");
        // Twenty thousand nested parentheses stay as written, while the twelve-deep row below is
        // evaluated, so a nesting limit lies between them.
        const QString deep = QLatin1Char('[') + QString(20000, QLatin1Char('(')) + QLatin1Char('1') +
                             QString(20000, QLatin1Char(')')) + QLatin1Char(']');
        row("brackets nested too deep stay", deep, deep);
        row("brackets nested a little", "[((((((((((((1 + 1))))))))))))] [not not not (2 > 1)]", "2 False");
        // Kat4 sums to 40, but Kat1's 2,560,000 operands are more than one text may cost, so it
        // stays.
        row("variables that multiply stay", "[Kat1] [Kat4]", "[Kat1] 40");
        // The ']' inside the quoted field name does not close the bracket; the unknown field stays
        // and the later [Page#] is still filled.
        row("bracket in quotes", "[Baska.\"a]b\"] sonra [Page#]", "[Baska.\"a]b\"] sonra 3");
        row("unclosed bracket", "Toplam [Page#", "Toplam [Page#");
        // The format rows group with '.' and use ',' for decimals; "0.0" has no grouping, a
        // numeric format on a text value leaves it alone, and a literal prefix is never formatted.
        row("numeric %2.2n", "[frxDBDatasetYesilKart.\"ozel_kod_1\"]", "1.234,50", "fkNumeric", "%2.2n");
        row("numeric #,##0.00", "[frxDBDatasetYesilKart.\"ozel_kod_1\"]", "1.234,50", "fkNumeric",
            "#,##0.00");
        row("numeric 0.0", "[frxDBDatasetYesilKart.\"ozel_kod_1\"]", "1234,5", "fkNumeric", "0.0");
        row("numeric on text", "[frxDBDatasetYesilKart.\"sbAd\"]", "AYŞE", "fkNumeric", "%2.2n");
        row("date yyyy-mm-dd", "[frxDBDatasetYesilKart.\"tarih\"]", "2009-03-05", "fkDateTime", "yyyy-mm-dd");
        row("date long", "[frxDBDatasetYesilKart.\"tarih\"]", "5 Mart 2009", "fkDateTime", "d mmmm yyyy");
        row("literal part not formatted", "No: [frxDBDatasetYesilKart.\"ozel_kod_1\"]", "No: 1.234,50",
            "fkNumeric", "%2.2n");
    }
    void fill() {
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        // Kind and format go in as the display format pair; empty strings mean none.
        QCOMPARE(fillText(text, ctx(), {kind, format}), expected);
    }

    // The templates join parts such as district and province, or volume, family and person
    // numbers, with " / " only between parts that are there: a record never filled prints
    // nothing, not a lone "/", and number parts are joined, never added up.
    void templatesJoinOnlyFilledParts_data() {
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all there, numbers") << QStringList{"12", "34", "5"} << "12 / 34 / 5";
        QTest::newRow("none there") << QStringList{"", "", ""} << "";
        QTest::newRow("middle missing") << QStringList{"12", "", "5"} << "12 / 5";
        QTest::newRow("first missing") << QStringList{"", "34", "5"} << "34 / 5";
        QTest::newRow("last missing") << QStringList{"KIRŞEHİR", "MERKEZ", ""} << "KIRŞEHİR / MERKEZ";
    }
    void templatesJoinOnlyFilledParts() {
        QFETCH(QStringList, parts);
        QFETCH(QString, expected);
        // Counts the joined texts found across all templates; exactly 9 are expected, so adding or
        // losing one fails the test.
        int joined = 0;
        for (const char* name :
             {"KestaneYesilKart/Raporlar/Karne.fr3", "KestaneYesilKart/Raporlar/KisiAdresi.fr3",
              "KestaneYesilKart/Raporlar/YesilKartIptal.fr3",
              "KestaneKimlikSorgu/Raporlar/AdresEtiket.fr3"}) {
            QFile f(QStringLiteral(KTN_SOURCE_DIR "/templates/") + QLatin1String(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(&f);
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement) continue;
                const QString text = xml.attributes().value(QLatin1String("Text")).toString();
                // Only texts holding the literal ' / ' are treated as joined texts.
                if (!text.contains(QLatin1String("' / '"))) continue;
                // Each field the text names gets the next part, in the order they first appear.
                QStringList fields;
                // Collects each quoted word in the text, in order of first appearance, as a field
                // name.
                static const QRegularExpression fieldName(QStringLiteral("\"(\\w+)\""));
                for (auto it = fieldName.globalMatch(text); it.hasNext();) {
                    const QString f = it.next().captured(1);
                    if (!fields.contains(f)) fields << f;
                }
                // A text naming more fields than there are parts is skipped.
                if (fields.size() > parts.size()) continue;
                ExpressionContext c = ctx();
                // The resolver ignores the dataset; a two-field text gets the first and third
                // parts, so the middle-missing row tests its ends.
                c.field = [&](const QString&, const QString& f) -> std::optional<QString> {
                    const qsizetype i = fields.indexOf(f);
                    if (i < 0) return std::nullopt;
                    return fields.size() == 2 && i == 1 ? parts.value(2) : parts.value(i);
                };
                // The literal text before the first '[' is expected unchanged in front of the
                // joined result.
                const QString label = text.left(text.indexOf(u'['));
                QString want = expected;
                // For two fields the expectation joins the non-empty first and last parts:
                // {"12","34","5"} gives "12 / 5".
                if (fields.size() == 2) { // the first part and the last
                    QStringList two;
                    for (const QString& p : {parts.value(0), parts.value(2)})
                        if (!p.isEmpty()) two << p;
                    want = two.join(QStringLiteral(" / "));
                }
                QCOMPARE(fillText(text, c, {}), label + want);
                ++joined;
            }
            // Checked after the whole file is read, so malformed XML that ends the loop early
            // still fails.
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        }
        QCOMPARE(joined, 9);
    }

    // The expressions a template holds that cannot be evaluated whatever the data, listed once
    // when it loads.
    void notEvaluated() {
        // The predicate tells which variable names exist; functions the engine knows, known
        // variables, field references, aggregates and system values may evaluate with data,
        // leaving only the unknown function and unknown name, in order of appearance.
        const QStringList got = expressionsNotEvaluated(
            "[IIF(1=1,'a','b')] [Foo(1)] [Bilinmez] [Baslik] [ds.\"alan\"] [SUM(<ds.\"f\">,D)] [Page#]",
            [](const QString& n) { return n == QLatin1String("Baslik"); });
        QCOMPARE(got, (QStringList{"[Foo(1)]", "[Bilinmez]"}));
    }

    void code128() {
        // Through libzint an 11-digit identity number switches code sets: about a quarter
        // narrower than in code set B alone.
        QVERIFY(encodeBarcode(QStringLiteral("bcCode128"), QStringLiteral("12345678950"))->width <
                0.8 * code128Modules(QStringLiteral("12345678950"))->size());
        // An unsupported bar code type and letters for EAN-13 give nothing.
        QVERIFY(!encodeBarcode(QStringLiteral("bcCodeMaxiCode"), QStringLiteral("1")));
        QVERIFY(!encodeBarcode(QStringLiteral("bcCodeEAN13"), QStringLiteral("ABC")));
        // Start B, "A" (33), check (104 + 33) % 103 = 34, stop.
        QCOMPARE(*code128Modules(QStringLiteral("A")), QStringLiteral("11010010000"
                                                                      "10100011000"
                                                                      "10001011000"
                                                                      "1100011101011"));
        // Even digits go in code set C: start C, 12, 34, check (105 + 12 + 68) % 103 = 82, stop.
        QCOMPARE(*code128Modules(QStringLiteral("1234")), QStringLiteral("11010011100"
                                                                         "10110011100"
                                                                         "10001011000"
                                                                         "10010011110"
                                                                         "1100011101011"));
        // An identity number (11 digits) in code set B: 1 start, 11 symbols, check, stop.
        QCOMPARE(code128Modules(QStringLiteral("10000000146"))->size(), 11 * 13 + 13);
        // A character outside code set B and an empty text give nothing.
        QVERIFY(!code128Modules(QStringLiteral("Ş")));
        QVERIFY(!code128Modules(QString()));
    }

    void ean13() {
        // Digits in odd positions weigh 1 and in even positions 3: (4+0+3+1+3+9) + 3*(0+6+8+3+3+3)
        // = 20 + 69 = 89, and (10 - 89 % 10) % 10 = 1.
        QCOMPARE(ean13CheckDigit(QStringLiteral("400638133393")), 1);
        QCOMPARE(ean13CheckDigit(QStringLiteral("869000000000")), 5);
        const QString m = *ean13Modules(QStringLiteral("4006381333931"));
        // 3 start modules, 6 digits of 7, a 5-module middle guard, 6 more digits of 7 and 3 end
        // modules make 95; the middle guard starts at 3 + 42 = 45.
        QCOMPARE(m.size(), 95);
        QVERIFY(m.startsWith(QLatin1String("101")) && m.endsWith(QLatin1String("101")));
        QCOMPARE(m.mid(45, 5), QStringLiteral("01010"));
        // First digit 4: parity LGLLGG; the second digit 0 in L is 0001101, the third 0 in G 0100111.
        QCOMPARE(m.mid(3, 7), QStringLiteral("0001101"));
        QCOMPARE(m.mid(10, 7), QStringLiteral("0100111"));
        // Given only 12 digits, the check digit is computed and the same modules come out.
        QCOMPARE(*ean13Modules(QStringLiteral("400638133393")), m);
        QVERIFY(!ean13Modules(QStringLiteral("4006381333932"))); // wrong check digit
        // Eleven digits are refused rather than padded.
        QVERIFY(!ean13Modules(QStringLiteral("40063813339")));
    }
};

// Expressions and bar codes need no GUI, so only a QCoreApplication is created.
QTEST_GUILESS_MAIN(TestReportExpressions)
#include "test_report_expressions.moc"
