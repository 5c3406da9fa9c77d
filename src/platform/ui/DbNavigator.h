#pragma once
// The record navigator: buttons that move through, add, delete, edit, save, cancel and refresh
// the rows of a data source, each with its hint, enabled as the query's state allows. Delete
// asks first. Errors of the data layer are reported (see DbControls.h).
#include "db/DbQuery.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QToolButton;

namespace ktn::db {
class DbDataSource;
}

namespace ktn::ui {

class DbNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

    explicit DbNavigator(QWidget* parent = nullptr);

    void setDataSource(db::DbDataSource* source);
    // The buttons shown, in this order, each with its hint.
    void setButtons(const QList<QPair<Button, QString>>& buttons);
    QToolButton* button(Button b) const;
    // The question delete asks ("Kayıt silinsin mi?" unless set; empty: delete without asking).
    void setDeleteQuestion(const QString& text) { m_deleteQuestion = text; }

    // What a press does; false when it failed or was declined.
    bool click(Button b);

Q_SIGNALS:
    // After a button did its work.
    void clicked(ktn::ui::DbNavigator::Button b);

private:
    void updateButtons();

    QPointer<db::DbDataSource> m_source;
    QList<QMetaObject::Connection> m_conns;
    QToolButton* m_buttons[10] = {};
    QString m_deleteQuestion = QStringLiteral("Kayıt silinsin mi?");
};

} // namespace ktn::ui
