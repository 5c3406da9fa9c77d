#pragma once
// The texts the update's windows showed (scripted prompts), with a connection error cut to its
// first line once its second line is seen to name the update server (on loopback in the tests).
#include "ui/MessageBoxes.h"
#include "update/UpdateSteps.h"

#include <QStringList>

namespace ktn::test {

inline QStringList updatePromptTexts(const QList<ui::Prompts::Shown>& shown) {
    const QString& error = update::kConnectionErrorText;
    QStringList out;
    for (const auto& s : shown) {
        if (s.text.startsWith(error + QLatin1Char('\n'))) {
            const QStringList lines = s.text.split(QLatin1Char('\n'));
            if (!lines.value(1).startsWith(QStringLiteral("Güncelleme sunucusu: http://127.0.0.1:")))
                qWarning("the server is not named: %s", qPrintable(s.text));
            else
                out << error;
            continue;
        }
        out << s.text;
    }
    return out;
}

} // namespace ktn::test
