/*
 * Builds the SQL text of the register's search, limited listing and history statements from what
 * the user typed. searchFields is the single table of chooser captions and their columns.
 * searchStatement looks a caption up there and joins statementHead with matchText. matchText and
 * limitedListingStatement parse the limit first, so a bad limit throws before any statement is
 * built.
 */
#include "RecordSearch.h"

#include "db/DbError.h"
#include "db/SqlText.h"

namespace ktn::reg {

const QList<SearchField>& searchFields() {
    // Built on the first call and returned by reference after that. The empty column of the last
    // entry marks the whole-table choice.
    static const QList<SearchField> fields = {
        {QStringLiteral("TC Kimlik No"), QStringLiteral("sbTCKimlikNo")},
        {QStringLiteral("Adı"), QStringLiteral("sbAd")},
        {QStringLiteral("Soyadı"), QStringLiteral("sbSoyad")},
        {QStringLiteral("Adı Soyadı"), QStringLiteral("adi_soyadi")},
        {QStringLiteral("Defter Sıra No"), QStringLiteral("ysDefterSiraNo")},
        {QStringLiteral("Dosya No"), QStringLiteral("ysDosyaNo")},
        {QStringLiteral("Karar No"), QStringLiteral("ysKararNo")},
        {QStringLiteral("Karne No"), QStringLiteral("ysKarneNo")},
        {QStringLiteral("Doğum Yeri"), QStringLiteral("sbDogumYer")},
        {kTumKayitlar, QString()},
    };
    return fields;
}

std::optional<MatchMode> matchModeFromName(const QString& name) {
    if (name == QLatin1String("icinde")) return MatchMode::Icinde;
    if (name == QLatin1String("baslayan")) return MatchMode::Baslayan;
    if (name == QLatin1String("aynen")) return MatchMode::Aynen;
    return std::nullopt;
}

quint64 parseRecordLimit(const QString& text) {
    const QString t = text.trimmed();
    // Only ASCII digits pass, so signs, decimal points, inner spaces and blank text all fail. A
    // number too large for quint64 makes toULongLong fail, and that throws as well.
    bool ok = !t.isEmpty();
    for (QChar c : t)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    quint64 v = ok ? t.toULongLong(&ok) : 0;
    if (!ok) throw db::DbError(db::DbErrorKind::InvalidValue, kLimitNotWholeNumber);
    return v;
}

QString matchText(MatchMode mode, const QString& value, const QString& limitText) {
    const QString limit = QString::number(parseRecordLimit(limitText));
    // A backslash is LIKE's own escape character: doubled, it stands for itself, so a typed
    // backslash is searched for as a character. "%" and "_" keep their wildcard meaning.
    const QString v = db::escapeString(QString(value).replace(QLatin1Char('\\'), QStringLiteral("\\\\")));
    QString pattern;
    switch (mode) {
    case MatchMode::Icinde:
        pattern = QLatin1Char('%') + v + QLatin1Char('%');
        break;
    case MatchMode::Baslayan:
        pattern = v + QLatin1Char('%');
        break;
    case MatchMode::Aynen:
        pattern = v;
        break;
    }
    // For Baslayan, a value that escapes to Ali and a limit text " 50 ", this gives LIKE "Ali%"
    // limit 50.
    return QStringLiteral("LIKE \"") + pattern + QStringLiteral("\" limit ") + limit;
}

QString statementHead(const QString& column) {
    return QStringLiteral("SELECT * FROM yesil_kart WHERE ") + column + QLatin1Char(' ');
}

std::optional<QString> searchStatement(const QString& caption, MatchMode mode, const QString& value,
                                       const QString& limitText) {
    for (const auto& f : searchFields()) {
        if (f.caption != caption) continue;
        // The whole-table entry returns before matchText runs, so its limit is never parsed and
        // cannot throw.
        if (f.column.isEmpty()) return QStringLiteral("SELECT * FROM yesil_kart");
        return statementHead(f.column) + matchText(mode, value, limitText);
    }
    return std::nullopt;
}

QString listAllStatement() {
    return QStringLiteral("Select * from yesil_kart");
}

QString limitedListingStatement(const QString& limitText, const QString& orderText) {
    const QString limit = QString::number(parseRecordLimit(limitText));
    QString order;
    // Any order text other than the two constants adds no ORDER BY.
    if (orderText == kOrderArtan)
        order = QStringLiteral("order by id asc ");
    else if (orderText == kOrderAzalan)
        order = QStringLiteral("order by id desc ");
    // With limit "100" and Azalan this gives "Select * from yesil_kart  order by id desc limit
    // 100".
    return QStringLiteral("Select * from yesil_kart  ") + order + QStringLiteral("limit ") + limit;
}

QString historyStatement(const QString& tcKimlikNo) {
    return QStringLiteral("Select * from yesil_kart_basvurular where sbTCKimlikNo=") + db::quoted(tcKimlikNo);
}

} // namespace ktn::reg
