/*
 * Builds a fixed 497×536 frameless splash window: a scaled picture label that fills it, a fully
 * lit green segmented bar near the bottom, and three labels over the picture. The constructor
 * publishes the window in the AcilisFormu global, and the destructor clears it. The picture is not
 * loaded at construction; it is read from the program folder each time the program itself shows
 * the window.
 */
#include "TAcilisFormu.h"

#include "settings/SettingsFile.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>

TAcilisFormu* AcilisFormu = nullptr;

// Tahoma is tried first and DejaVu Sans is used where Tahoma is missing. The size is set in
// pixels, not points, so the text keeps its size against the fixed pixel layout.
static QFont tahoma(int pixelHeight, bool bold) {
    QFont f;
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(pixelHeight);
    f.setBold(bold);
    return f;
}

TAcilisFormu::TAcilisFormu(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("AcilisFormu"));
    setWindowTitle(QStringLiteral("Açılış Ekranı"));
    setFixedSize(497, 536);
    // This relies on the fixed size being set first. rect().center() is (248, 267) for 497×536, so
    // the top-left corner lands that far up and left of the centre of the free area. With no
    // primary screen, the window keeps the position Qt gives it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    cxImage1 = new QLabel(this);
    cxImage1->setObjectName(QStringLiteral("cxImage1"));
    cxImage1->setGeometry(0, 0, 497, 536); // the picture fills the window, nothing of it cut
    cxImage1->setScaledContents(true);

    cxProgressBar1 = new QProgressBar(this);
    cxProgressBar1->setObjectName(QStringLiteral("cxProgressBar1"));
    cxProgressBar1->setGeometry(5, 491, 486, 17);
    cxProgressBar1->setRange(0, 100);
    // The value equals the maximum, so the bar is always drawn fully lit and never moves.
    cxProgressBar1->setValue(100);
    cxProgressBar1->setTextVisible(false);
    // Gradient lights on black.
    cxProgressBar1->setStyleSheet(
        QStringLiteral("QProgressBar { background: black; border: 1px solid #404040; padding: 2px; }"
                       "QProgressBar::chunk { width: 7px; margin-right: 2px; background: "
                       "qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                       "stop:0 #b6ff9e, stop:0.5 #1fbf1f, stop:1 #0b6e0b); }"));

    const QString green = QStringLiteral("color: #008000; background: transparent;");
    cxLabel2 = new QLabel(QStringLiteral("YEŞİL KART TAKİP PROGRAMI"), this);
    cxLabel2->setObjectName(QStringLiteral("cxLabel2"));
    cxLabel2->setFont(tahoma(21, true));
    cxLabel2->setStyleSheet(green);
    cxLabel2->move(71, 31);
    cxLabel2->adjustSize();

    cxLabel3 = new QLabel(QStringLiteral("ver 2.0"), this);
    cxLabel3->setObjectName(QStringLiteral("cxLabel3"));
    cxLabel3->setFont(tahoma(21, false));
    cxLabel3->setStyleSheet(green);
    cxLabel3->move(331, 63);
    cxLabel3->adjustSize();

    cxLabel1 = new QLabel(QStringLiteral("Kuzeyova Sağlık Müdürlüğü - 2009     Yükleniyor..."), this);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    cxLabel1->setStyleSheet(QStringLiteral("background: transparent;"));
    cxLabel1->move(64, 514);
    cxLabel1->adjustSize();

    // The global is set last, once every child widget exists.
    AcilisFormu = this;
}

TAcilisFormu::~TAcilisFormu() {
    // The global is cleared only if no later splash window has replaced it.
    if (AcilisFormu == this) AcilisFormu = nullptr;
}

QString TAcilisFormu::picturePath() {
    return ktn::settings::programFolder() + QStringLiteral("resim.jpg");
}

void TAcilisFormu::FormShow() {
    const QString path = picturePath();
    // If the file is missing or cannot be read, the picture label stays empty and the labels and
    // bar show on the plain window.
    if (!QFileInfo::exists(path)) return;
    QPixmap picture(path);
    if (!picture.isNull()) cxImage1->setPixmap(picture);
}

void TAcilisFormu::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring after a minimise. Only
    // shows requested by the program reload the picture.
    if (!event->spontaneous()) FormShow();
}
