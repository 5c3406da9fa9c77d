#pragma once
// The shared data module: the one database connection of the program and the six queries every
// window reads and writes through, each with the data source windows bind to.
//
// The connection is not opened here: the login configures it from the settings file first, so a
// workstation whose server is elsewhere still reaches the connection settings.
#include "db/DbConnection.h"
#include "db/DbQuery.h"

#include <QObject>

class TDataModule1 : public QObject {
public:
    explicit TDataModule1(QObject* parent = nullptr);
    ~TDataModule1() override;

    ktn::db::DbConnection ZConnection1;

    ktn::db::DbQuery ZQuery_Yesil_Kart;
    ktn::db::DbQuery ZQuery_Yesil_Kart_Basvurular;
    ktn::db::DbQuery ZQuery_Users;
    ktn::db::DbQuery ZQuery_sys_var;
    ktn::db::DbQuery ZQuery_Sorgu;
    ktn::db::DbQuery ZQuery1;

    ktn::db::DbDataSource DataSource_Yesil_Kart;
    ktn::db::DbDataSource DataSource_Yesil_Kart_Basvurular;
    ktn::db::DbDataSource DataSourceUsers;
    ktn::db::DbDataSource DataSource_sys_var;
    ktn::db::DbDataSource DataSource_Sorgu;
    ktn::db::DbDataSource DataSource1;

    // Before a row of the register, the history, the statistics or the second register query is
    // saved: derives the register row's full name and residence address.
    void ZQuery_Yesil_KartBeforePost(ktn::db::DbQuery& sender);

    // The statement the statistics query holds until a print command replaces it.
    static QString designStatisticsSql();
};

// The program's one data module, set while it exists.
extern TDataModule1* DataModule1;
