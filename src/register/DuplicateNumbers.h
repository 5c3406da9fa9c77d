#pragma once
// Identity numbers held by more than one register record: the count beside the identity-number
// editor, the listing of one number's records, and the listing of every duplicated number.
// Everything runs on the index of yesil_kart.sbTCKimlikNo; no statement reads the register
// into the program. Empty numbers are never counted as duplicates.
#include "RegisterListing.h"

#include <QString>

#include <vector>

class TDataModule1;

namespace ktn::db {
class DbConnection;
}

namespace ktn::reg {

inline const QString kMsgBaskaKayittaVar = QStringLiteral("Bu TC Kimlik No başka %1 kayıtta da var");
inline const QString kMsgMukerrerYok = QStringLiteral("Birden fazla kayıtta bulunan TC Kimlik No yok.");

// The number of records other than the one with key exceptId (-1: a record not saved yet) that
// hold the number. 0 for an empty number, without asking the server.
qint64 otherRecordsWithNumber(db::DbConnection& c, const QString& number, qint64 exceptId);

// Every record holding the number, oldest first.
QString recordsWithNumberStatement(const QString& number);
struct DuplicateNumber {
    QString number;
    qint64 count = 0;
};
// Every record holding one of the numbers, ordered by number, then oldest first.
QString duplicateRecordsStatement(const std::vector<DuplicateNumber>& numbers);
// Every number held by more than one record, with how many hold it, ordered by number.
std::vector<DuplicateNumber> duplicateNumbers(db::DbConnection& c);

// The register query lists the records of one number / of every duplicated number.
Listing listNumber(TDataModule1& dm, const QString& number);
Listing listDuplicates(TDataModule1& dm);

} // namespace ktn::reg
