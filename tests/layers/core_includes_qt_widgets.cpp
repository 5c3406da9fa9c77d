// Must not compile: a core file reaches Qt Widgets through Qt's own include folder.
#include <QtWidgets/QLabel>

int layerProbeCoreQtWidgets() {
    return 0;
}
