// A report template: read, checked for what cannot be printed, written back and read again.
#include "FuzzSupport.h"

#include "report/ReportModel.h"

#include <QGuiApplication>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Fonts and pictures need a GUI application; the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ktn::report;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const ReportDesign d = readFr3(bytes);
        (void)designWarnings(d);
        const QByteArray again = writeFr3(d);
        (void)readFr3(again);
    } catch (const ReportError&) {
    }
    return 0;
}
