#pragma once
// What the register window does to the shared queries when it lists, searches and changes page;
// the command-line tool runs the same functions.
#include "RecordSearch.h"

#include <QString>

class TDataModule1;

namespace ktn::db {
class DbQuery;
}

namespace ktn::reg {

// Values the register window reads from the settings table when it is created.
struct RegisterSettings {
    QString kayitLimiti;         // kayit_limiti (empty when the key has no row)
    QString kayitLimitiSiralama; // kayit_limiti_siralama
    QString ilKodu;              // TANIM_IL_KODU
    QString ilceKodu;            // TANIM_ILCE_KODU
};
RegisterSettings readRegisterSettings(TDataModule1& dm);

// Close, replace the SQL text, open.
void reopen(db::DbQuery& query, const QString& sql);

// The listings return the number of rows they will show when it is known at once without reading
// them all (a count over the table), else -1.

// The first listing of the window: every row.
qint64 listAll(TDataModule1& dm);
// "&Göster": checks the limit first (a bad one throws and changes nothing), stores the limit and
// the order under kayit_limiti and kayit_limiti_siralama, then lists at most limit rows in the
// chosen order.
qint64 listWithLimit(TDataModule1& dm, const QString& limitText, const QString& orderText);
// "Ara": reopens the register query with the search statement. An unknown caption throws.
qint64 search(TDataModule1& dm, const QString& caption, MatchMode mode, const QString& value,
              const QString& limitText);
// The page change: the history of the current register row's person, when the register query is
// open. Returns false when it is closed and nothing was done.
bool loadHistory(TDataModule1& dm);

} // namespace ktn::reg
