#pragma once
// The statements of the register listing: the record search of the side panel ("Ara"), the
// listing with a record limit ("&Göster"), the first listing and the history of one person.
//
// Typed values go into the statement escaped for the latin5 connection (and a backslash also for
// LIKE), so a double quote or a backslash is searched for as a character; "%" and "_" keep their
// LIKE meaning.
#include <QList>
#include <QString>

#include <optional>

namespace ktn::reg {

enum class MatchMode {
    Icinde,   // "içinde olan": LIKE "%V%"
    Baslayan, // "ile başlayan": LIKE "V%"
    Aynen,    // "aynen": LIKE "V" (a pattern match without added wildcards)
};

// One entry of the field chooser C_KolonAra: its caption and the column it searches (empty for
// "Tüm Kayıtlar").
struct SearchField {
    QString caption;
    QString column;
};
// The ten entries, in the chooser's order.
const QList<SearchField>& searchFields();
inline const QString kTumKayitlar = QStringLiteral("Tüm Kayıtlar");
inline const QString kDefaultSearchCaption = QStringLiteral("Adı Soyadı");

// "icinde", "baslayan", "aynen" (the command-line names).
std::optional<MatchMode> matchModeFromName(const QString& name);

inline const QString kLimitNotWholeNumber = QStringLiteral("Kayıt limiti bir tam sayı olmalıdır.");
// The record limit typed in the limit editor: a whole number from 0 up, blanks around it
// allowed. Anything else throws db::DbError (InvalidValue) with kLimitNotWholeNumber.
quint64 parseRecordLimit(const QString& text);

// What follows a statement head: LIKE, the quoted pattern, " limit " and the limit. The
// cancellation print puts its own head before the same text. Throws for a bad limit.
QString matchText(MatchMode mode, const QString& value, const QString& limitText);
// "SELECT * FROM yesil_kart WHERE <column> " (ending in one space).
QString statementHead(const QString& column);
// The statement "Ara" runs for a chooser caption; nullopt for a caption not in the list. For
// "Tüm Kayıtlar" the value, the mode and the limit are not used.
std::optional<QString> searchStatement(const QString& caption, MatchMode mode, const QString& value,
                                       const QString& limitText);

// The first listing of the window: the whole table.
QString listAllStatement();
// "&Göster": at most limit rows, ordered by the row key: ascending for "Artan", descending for
// "Azalan", in the server's order for any other text. Throws for a bad limit.
QString limitedListingStatement(const QString& limitText, const QString& orderText);
// The earlier applications of the person with that identity number.
QString historyStatement(const QString& tcKimlikNo);

inline const QString kOrderArtan = QStringLiteral("Artan");
inline const QString kOrderAzalan = QStringLiteral("Azalan");

} // namespace ktn::reg
