#pragma once
// Program-wide settings: one row of sys_var per key, read and written through the shared query
// ZQuery_sys_var. A key without a row reads as empty text and cannot be written.
#include <QString>

class TDataModule1;

namespace ktn::data {

namespace setting {
inline const QString kayit_limiti = QStringLiteral("kayit_limiti");
inline const QString kayit_limiti_siralama = QStringLiteral("kayit_limiti_siralama");
inline const QString TANIM_IL_KODU = QStringLiteral("TANIM_IL_KODU");
inline const QString TANIM_ILCE_KODU = QStringLiteral("TANIM_ILCE_KODU");
inline const QString TANIM_IL_BILGISI = QStringLiteral("TANIM_IL_BILGISI");
inline const QString TANIM_MEMUR_BILGISI = QStringLiteral("TANIM_MEMUR_BILGISI");
inline const QString TANIM_MEMUR_UNVANI = QStringLiteral("TANIM_MEMUR_UNVANI");
inline const QString TANIM_VERSION_INTEGER = QStringLiteral("TANIM_VERSION_INTEGER");
inline const QString TANIM_VERSION_UPDATE_TARIHI = QStringLiteral("TANIM_VERSION_UPDATE_TARIHI");
inline const QString TANIM_DEFAULT_UPDATE_URL = QStringLiteral("TANIM_DEFAULT_UPDATE_URL");
inline const QString TANIM_GUNCELLEME_DOSYASI = QStringLiteral("TANIM_GUNCELLEME_DOSYASI");
inline const QString TANIM_INDIRILECEK_EXE_ADI = QStringLiteral("TANIM_INDIRILECEK_EXE_ADI");
inline const QString TANIM_GUNCELLEME_EXE_DOSYASI = QStringLiteral("TANIM_GUNCELLEME_EXE_DOSYASI");
inline const QString TANIM_GUNCELLEME_OTOMATIK_YAPILSIN_MI =
    QStringLiteral("TANIM_GUNCELLEME_OTOMATIK_YAPILSIN_MI");
} // namespace setting

// "Select * from sys_var where sys_name = \"KEY\"", the key escaped inside the literal.
QString settingStatement(const QString& key);
// The statement of the definitions window: every key that contains TANIM.
QString definitionsStatement();

// sys_value of the first row the server returns for the key, or empty text.
QString readSetting(TDataModule1& dm, const QString& key);
// Edits and saves that row. Without a row the save fails with the required-field error for
// sys_name (DbError) and nothing is stored.
void writeSetting(TDataModule1& dm, const QString& key, const QString& value);

} // namespace ktn::data
