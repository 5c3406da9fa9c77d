// Qt's own texts and the shown numbers and dates in Turkish, in every program; statements and
// files keep their fixed formats.
#include "base/TurkishLocale.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QtTest>

// Checks that after useTurkish the texts Qt itself supplies come out translated and that numbers
// and dates shown through the default QLocale follow Turkish rules, while the locale-independent
// Qt calls used for statements and files keep their fixed forms. initTestCase switches the
// application to Turkish first, so every later test relies on that state.
class TestTurkishLocale : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // useTurkish reports whether the Turkish translations could be installed; if not, the
        // whole run fails with the given package name as its message.
        QVERIFY2(ktn::base::useTurkish(*QCoreApplication::instance()), "qt6-translations-l10n");
    }

    void qtTextsAreTurkish_data() {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("english");
        QTest::newRow("file dialog: folder") << "QFileDialog"
                                             << "Folder";
        QTest::newRow("message box: cancel") << "QPlatformTheme"
                                             << "Cancel";
        QTest::newRow("command line help") << "QCommandLineParser"
                                           << "Displays help on commandline options.";
    }
    void qtTextsAreTurkish() {
        QFETCH(QString, context);
        QFETCH(QString, english);
        // translate hands back the source text unchanged when no loaded catalogue has an entry, so
        // a differing result shows the Qt translations are in effect.
        const QString shown = QCoreApplication::translate(context.toLatin1(), english.toLatin1());
        QVERIFY2(shown != english, qPrintable(context + QStringLiteral(": ") + english));
    }

    void shownNumbersAndDates() {
        const QLocale shown;
        // The default-constructed QLocale follows the default set for the application, so a comma
        // decimal separator shows Turkish number rules reached it.
        QCOMPARE(shown.toString(83.35, 'f', 2) + QStringLiteral(" %"), QStringLiteral("83,35 %"));
        QCOMPARE(shown.toString(QDate(2026, 12, 13), QStringLiteral("d MMM")), QStringLiteral("13 Ara"));
        // statements and files: unchanged
        QCOMPARE(QString::number(83.35, 'f', 2), QStringLiteral("83.35"));
        QCOMPARE(QDate(2026, 12, 13).toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("2026-12-13"));
        QCOMPARE(QStringLiteral("1.5").toDouble(), 1.5);
    }
};

QTEST_GUILESS_MAIN(TestTurkishLocale)
#include "test_turkish_locale.moc"
