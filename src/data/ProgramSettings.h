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
// The report designer's password: stored as a hash (see isSecretSetting).
inline const QString TANIM_RAPOR_TASARIM_SIFRESI = QStringLiteral("TANIM_RAPOR_TASARIM_SIFRESI");
} // namespace setting

// Settings that hold a password. Their rows hold an Argon2id hash (login/PasswordHash.h), never the
// text: a value typed into the definitions grid or given to writeSetting is hashed when it is
// saved, so the grid and a backup show only the hash. A row still holding plain text (a database
// from before) keeps working and is hashed by `db init` or by its next successful check.
bool isSecretSetting(const QString& key);
// Makes ZQuery_sys_var hash the value of a secret setting on every save (set once by the data module).
void hashSecretsOnSave(TDataModule1& dm);
// Whether the typed text is the secret setting's password (hash or plain text); a plain text that
// matches is replaced by its hash. An empty setting matches nothing.
bool secretSettingMatches(TDataModule1& dm, const QString& key, const QString& typed);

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
