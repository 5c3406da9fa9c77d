/*
 * Builds the program's shared data module: one connection, six queries bound to it and a data
 * source over each query, with every query given its statement and, except the statistics query,
 * its field declarations. The register, applications, statistics and second register queries share
 * one save hook, which runs the write guard and then the save rules on ZQuery_Yesil_Kart. The
 * sys_var query gets its own hook, which hashes secret settings. The global DataModule1 points
 * here from the end of construction until destruction.
 */
#include "DataModule.h"

#include "ProgramSettings.h"

#include "SaveRules.h"
#include "Tables.h"
#include "WriteGuard.h"

using namespace ktn;

TDataModule1* DataModule1 = nullptr;

// Each query takes the connection's address and each data source its query's. The header declares
// the connection before the queries and the queries before the sources, so each member is built
// before anything that points at it.
TDataModule1::TDataModule1(QObject* parent)
    : QObject(parent), ZQuery_Yesil_Kart(QStringLiteral("ZQuery_Yesil_Kart"), &ZConnection1),
      ZQuery_Yesil_Kart_Basvurular(QStringLiteral("ZQuery_Yesil_Kart_Basvurular"), &ZConnection1),
      ZQuery_Users(QStringLiteral("ZQuery_Users"), &ZConnection1),
      ZQuery_sys_var(QStringLiteral("ZQuery_sys_var"), &ZConnection1),
      ZQuery_Sorgu(QStringLiteral("ZQuery_Sorgu"), &ZConnection1),
      ZQuery1(QStringLiteral("ZQuery1"), &ZConnection1),
      DataSource_Yesil_Kart(QStringLiteral("DataSource_Yesil_Kart"), &ZQuery_Yesil_Kart),
      DataSource_Yesil_Kart_Basvurular(QStringLiteral("DataSource_Yesil_Kart_Basvurular"),
                                       &ZQuery_Yesil_Kart_Basvurular),
      DataSourceUsers(QStringLiteral("DataSourceUsers"), &ZQuery_Users),
      DataSource_sys_var(QStringLiteral("DataSource_sys_var"), &ZQuery_sys_var),
      DataSource_Sorgu(QStringLiteral("DataSource_Sorgu"), &ZQuery_Sorgu),
      DataSource1(QStringLiteral("DataSource1"), &ZQuery1) {
    setObjectName(QStringLiteral("DataModule1"));

    // Design values of the connection; the login replaces them from the settings file. There is
    // no password here.
    ZConnection1.setProtocol(QStringLiteral("mysql-5"));
    ZConnection1.setHostName(QStringLiteral("localhost"));
    ZConnection1.setDatabase(QStringLiteral("KestaneYesilKartData"));
    ZConnection1.setUser(QStringLiteral("root"));

    ZQuery_Yesil_Kart.setSql(QStringLiteral("select * from yesil_kart"));
    ZQuery_Yesil_Kart.setFieldDefs(data::yesilKartFields());
    ZQuery_Yesil_Kart.setStreaming(true);

    ZQuery_Yesil_Kart_Basvurular.setSql(QStringLiteral("select * from yesil_kart_basvurular"));
    ZQuery_Yesil_Kart_Basvurular.setFieldDefs(data::basvurularFields());

    ZQuery_Users.setSql(QStringLiteral("Select * from opduser"));
    ZQuery_Users.setFieldDefs(data::opduserFields());

    ZQuery_sys_var.setSql(QStringLiteral("Select * from sys_var"));
    ZQuery_sys_var.setFieldDefs(data::sysVarFields());
    // This sets ZQuery_sys_var.beforePost, so that query must stay out of the shared-hook loop
    // below or the hashing would be replaced.
    data::hashSecretsOnSave(*this);

    ZQuery_Sorgu.setSql(designStatisticsSql());

    ZQuery1.setSql(QStringLiteral("SELECT * FROM YESIL_KART"));
    // The same columns as the register query but without their labels.
    ZQuery1.setFieldDefs(data::withoutLabels(data::yesilKartFields()));
    ZQuery1.setStreaming(true);

    // ZQuery_Users and ZQuery_sys_var are left out. The hook ignores its sender and always applies
    // the save rules to ZQuery_Yesil_Kart.
    for (db::DbQuery* q : {&ZQuery_Yesil_Kart, &ZQuery_Yesil_Kart_Basvurular, &ZQuery_Sorgu, &ZQuery1})
        q->beforePost = [this](db::DbQuery& sender) { ZQuery_Yesil_KartBeforePost(sender); };

    // Set last, so the global never points at a module still being built.
    DataModule1 = this;
}

TDataModule1::~TDataModule1() {
    // Cleared only if it still names this module, so a later module's pointer is kept.
    if (DataModule1 == this) DataModule1 = nullptr;
    for (db::DbQuery* q : {&ZQuery_Yesil_Kart, &ZQuery_Yesil_Kart_Basvurular, &ZQuery_Users, &ZQuery_sys_var,
                           &ZQuery_Sorgu, &ZQuery1})
        q->close();
    // The queries are closed before the connection they use is dropped.
    ZConnection1.disconnect();
}

void TDataModule1::ZQuery_Yesil_KartBeforePost(db::DbQuery& /*sender*/) {
    data::checkRegisterWrite();
    data::applySaveRules(ZQuery_Yesil_Kart);
}

QString TDataModule1::designStatisticsSql() {
    return QStringLiteral("select (select count(*) from yesil_kart where ysTarih >= \"2009-01-01\" and "
                          "ysTarih <= \"2009-01-31\") "
                          "as BASVURU_SAYISI from bilgiler");
}
