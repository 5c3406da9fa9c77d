// The message seam in scripted mode, as every widget test uses it: queued answers go to the
// prompts that take one, in order, messages take none, and a prompt without an answer gets the
// safe default.
#include "fileio/WholeFile.h"
#include "ui/MessageBoxes.h"
#include "ui/SheetWindow.h"

#include <QtTest>

#include <thread>

using ktn::ui::Prompts;
using Kind = Prompts::Kind;

class TestMessageBoxes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        Prompts::setScripted(true);
        Prompts::clear();
    }
    void cleanup() { Prompts::setScripted(false); }

    void answersInOrder() {
        namespace ui = ktn::ui;
        Prompts::nextAnswer(true);
        Prompts::nextAnswer(2);
        Prompts::nextAnswer(QStringLiteral("gizli"));
        Prompts::nextAnswer(QStringLiteral("/tmp/a.xlsx"));
        QList<QWidget*> parents;
        QWidget window;
        Prompts::setObserver([&](const Prompts::Shown&, QWidget* parent) { parents << parent; });

        ui::showMessage(&window, QStringLiteral("bilgi")); // takes no answer
        QVERIFY(ui::askYesNo(&window, QStringLiteral("silinsin mi?")));
        ui::showError(&window, QStringLiteral("hata"), QStringLiteral("Başlık"));
        QCOMPARE(ui::askChoice(&window, QStringLiteral("hangisi?"), {"A", "B", "C"}), 2);
        QCOMPARE(ui::askText(&window, QStringLiteral("Şifre"), QStringLiteral("Şifre :"), {}, true)
                     .value_or(QString()),
                 QStringLiteral("gizli"));
        QCOMPARE(ui::chooseOpenFile(&window, QStringLiteral("Aç"), QStringLiteral("/tmp")),
                 QStringLiteral("/tmp/a.xlsx"));
        QCOMPARE(Prompts::pendingAnswers(), 0);

        QCOMPARE(Prompts::shownTexts(Kind::Error), QStringList{QStringLiteral("hata")});
        const QList<Prompts::Shown> shown = Prompts::takeShown();
        QCOMPARE(shown.size(), 6);
        const QList<Kind> kinds{Kind::Message, Kind::Question, Kind::Error,
                                Kind::Choice,  Kind::Input,    Kind::OpenFile};
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(shown[i].kind, kinds[i]);
        QCOMPARE(shown[2].caption, QStringLiteral("Başlık"));
        QCOMPARE(shown[1].buttons, (QStringList{QStringLiteral("Evet"), QStringLiteral("Hayır")}));
        QCOMPARE(shown[3].buttons, (QStringList{"A", "B", "C"}));
        QCOMPARE(shown[4].text, QStringLiteral("Şifre :"));
        QCOMPARE(parents, QList<QWidget*>(6, &window));
        QVERIFY(Prompts::takeShown().isEmpty());
    }

    // Without a queued answer, or with one that does not fit, the person said no.
    void defaults() {
        namespace ui = ktn::ui;
        QVERIFY(!ui::askYesNo(nullptr, QStringLiteral("?")));
        QCOMPARE(ui::askChoice(nullptr, QStringLiteral("?"), {"A", "B"}), -1);
        Prompts::nextAnswer(5); // no such button
        QCOMPARE(ui::askChoice(nullptr, QStringLiteral("?"), {"A", "B"}), -1);
        Prompts::nextAnswer(QVariant()); // cancelled
        QVERIFY(!ui::askText(nullptr, QStringLiteral("?"), QStringLiteral("?")).has_value());
        QCOMPARE(ui::chooseFolder(nullptr, QStringLiteral("?"), QStringLiteral("/")), QString());
        QCOMPARE(Prompts::takeShown().size(), 5);

        // Leaving scripted mode forgets what a test left behind.
        Prompts::nextAnswer(true);
        Prompts::setScripted(false);
        QCOMPARE(Prompts::pendingAnswers(), 0);
    }

    // A write that removed the temporary file a killed writer left beside its name tells the
    // person once, when the program is back in its event loop: a window's save, and a write on
    // a thread of its own (the update download).
    void removedLeftoverIsTold_data() {
        QTest::addColumn<bool>("onThread");
        QTest::newRow("window") << false;
        QTest::newRow("thread") << true;
    }
    void removedLeftoverIsTold() {
        QFETCH(bool, onThread);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("liste.xlsx"));
        const QString leftover = target + QStringLiteral(".~k1ll3d");
        for (const auto& [path, body] :
             {std::pair{leftover, QByteArray("yarım")}, std::pair{dir.filePath(QStringLiteral("kaynak.csv")),
                                                                  QByteArray("TC;Ad\n12345678950;ALİ\n")}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(body);
        }
        ktn::ui::tellRemovedLeftovers();
        if (onThread) {
            bool written = false;
            std::thread writer([&] { written = ktn::fileio::replaceWholeFile(target, "dosya"); });
            writer.join();
            QVERIFY(written);
        } else {
            ktn::ui::SheetWindow window(dir.filePath(QStringLiteral("kaynak.csv")));
            Prompts::nextAnswer(target);
            window.saveAs();
            QCOMPARE(Prompts::shownTexts(Kind::Error), QStringList{});
        }
        QVERIFY(QFile::exists(target));
        QVERIFY(!QFile::exists(leftover));
        const QString notice = ktn::fileio::kMsgArtikSilindi.arg(QDir::toNativeSeparators(leftover));
        QVERIFY(!Prompts::shownTexts(Kind::Message).contains(notice)); // not in the middle of the write
        QTRY_COMPARE(Prompts::shownTexts(Kind::Message).count(notice), 1);
        QCoreApplication::processEvents();
        QCOMPARE(Prompts::shownTexts(Kind::Message).count(notice), 1);
        ktn::fileio::setLeftoverReporter({});
    }
};

QTEST_MAIN(TestMessageBoxes)
#include "test_message_boxes.moc"
