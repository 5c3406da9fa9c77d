// Must not compile: a platform file reaches Qt Widgets through Qt's own include folder.
#include <QtWidgets/QWidget>

int layerProbePlatformQtWidgets() {
    return 0;
}
