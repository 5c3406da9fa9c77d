#include "RegisterExport.h"

#include "codec/TurkishCodec.h"
#include "data/AccessLog.h"
#include "data/DataModule.h"
#include "data/Tables.h"
#include "db/DbError.h"
#include "login/Rights.h"
#include "sheet/SheetWriter.h"

#include <QFile>
#include <QFileInfo>

#include <mysql.h>

#include <array>
#include <cstring>
#include <vector>

namespace ktn::spreadsheet {

QStringList exportColumns() {
    QStringList names;
    for (const auto& def : data::yesilKartFields())
        names << def.name;
    return names;
}

namespace {

QList<double> columnWidths() {
    QList<double> widths;
    for (const auto& def : data::yesilKartFields()) {
        const int chars = def.type == db::FieldType::Text ? qBound(8, def.size, 50) : 11;
        widths << qMax<double>(chars, def.name.size()) + 1;
    }
    return widths;
}

// latin5 bytes to UTF-8, a table per byte.
class Latin5ToUtf8 {
public:
    Latin5ToUtf8() {
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            const QByteArray u = codec::fromLatin5(&c, 1).toUtf8();
            m_len[size_t(b)] = quint8(u.size());
            std::memcpy(m_bytes[size_t(b)].data(), u.constData(), size_t(u.size()));
        }
    }
    // Appends the converted bytes to out; returns the length written.
    qsizetype convert(const char* in, qsizetype length, QByteArray& out) const {
        if (out.size() < length * 3) out.resize(length * 3);
        char* o = out.data();
        for (qsizetype i = 0; i < length; ++i) {
            const uchar b = uchar(in[i]);
            if (b < 0x80) {
                *o++ = char(b);
            } else {
                std::memcpy(o, m_bytes[b].data(), m_len[b]);
                o += m_len[b];
            }
        }
        return o - out.data();
    }

private:
    std::array<std::array<char, 4>, 256> m_bytes{};
    std::array<quint8, 256> m_len{};
};

// The register's statement, read row by row on a session of its own, so that a register of any
// size goes to the file without being held in memory and the register query stays as it is.
class StatementStream {
public:
    StatementStream(db::DbConnection& connection, const QString& sql)
        : m_session(connection.openSession(connection.params().database)) {
        const QByteArray bytes = codec::toLatin5(sql);
        if (mysql_real_query(m_session, bytes.constData(), bytes.size()) != 0) fail();
        m_res = mysql_use_result(m_session);
        if (!m_res) fail();
    }
    ~StatementStream() {
        if (m_res) mysql_free_result(m_res);
        db::DbConnection::closeSession(m_session);
    }
    StatementStream(const StatementStream&) = delete;
    StatementStream& operator=(const StatementStream&) = delete;

    // The result column of each name (letter case ignored), -1 when the result lacks it.
    std::vector<int> columnsOf(const QStringList& names) const {
        const unsigned n = mysql_num_fields(m_res);
        const MYSQL_FIELD* fields = mysql_fetch_fields(m_res);
        std::vector<int> out;
        for (const QString& name : names) {
            int found = -1;
            for (unsigned i = 0; i < n && found < 0; ++i)
                if (name.compare(QLatin1String(fields[i].name), Qt::CaseInsensitive) == 0) found = int(i);
            out.push_back(found);
        }
        return out;
    }
    // The next row, or nullptr at the end; throws when the reading broke off.
    MYSQL_ROW next(unsigned long** lengths) {
        MYSQL_ROW row = mysql_fetch_row(m_res);
        if (!row) {
            if (mysql_errno(m_session) != 0) fail();
            return nullptr;
        }
        *lengths = mysql_fetch_lengths(m_res);
        return row;
    }

private:
    [[noreturn]] void fail() { throw db::DbConnection::errorOf(m_session); }
    MYSQL* m_session;
    MYSQL_RES* m_res = nullptr;
};

} // namespace

ExportResult exportRegister(TDataModule1& dm, const QString& path, ExportProgress* progress) {
    if (!login::may(login::Right::Export))
        throw ExportError(login::refusalText(login::Right::Export, login::currentSession().role));
    db::DbQuery& q = dm.ZQuery_Yesil_Kart;
    if (!q.isOpen()) throw ExportError(kErrListeKapali);
    // A row being typed is saved first, as leaving it for the first row would.
    if (q.isEditing()) q.post();

    std::unique_ptr<sheet::SheetWriter> writer;
    try {
        if (QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
            writer = std::make_unique<sheet::CsvWriter>(path);
        else
            writer = std::make_unique<sheet::XlsxWriter>(path, columnWidths());
    } catch (const sheet::SheetError& e) {
        throw ExportError(kErrExcelAcilamadi.arg(e.message()));
    }

    ExportResult result;
    // Before the file is put in place: an export the access log does not hold is not kept.
    auto logExport = [&] {
        try {
            audit::recordExport(dm.ZConnection1, path, q.sql(), result.records);
        } catch (const db::DbError& e) {
            writer.reset();
            QFile::remove(path);
            throw ExportError(e.message());
        }
    };
    auto finishPartial = [&](const QString& why) {
        logExport();
        try {
            writer->close();
        } catch (const sheet::SheetError& e) {
            throw ExportError(kErrExcelAcilamadi.arg(why + QLatin1Char(' ') + e.message()));
        }
        throw ExportError(kMsgAktarimYarim.arg(why).arg(result.records));
    };

    const QStringList names = exportColumns();
    std::vector<db::FieldType> types;
    for (const auto& def : data::yesilKartFields())
        types.push_back(def.type);
    static const Latin5ToUtf8 toUtf8;
    QByteArray buffer;
    try {
        StatementStream stream(dm.ZConnection1, q.sql());
        const std::vector<int> columns = stream.columnsOf(names);
        for (int c = 0; c < names.size(); ++c)
            writer->writeCell(c + 1, names[c], true);
        writer->endRow();
        unsigned long* lengths = nullptr;
        while (MYSQL_ROW row = stream.next(&lengths)) {
            for (size_t c = 0; c < columns.size(); ++c) {
                const int rc = columns[c];
                if (rc < 0 || !row[rc] || lengths[rc] == 0) continue;
                const char* v = row[rc];
                const qsizetype len = qsizetype(lengths[rc]);
                if (types[c] == db::FieldType::Date || types[c] == db::FieldType::DateTime) {
                    // yyyy-MM-dd[ hh:mm:ss] as dd.MM.yyyy[ hh:mm:ss]; a zero date is empty.
                    if (len < 10 || std::memcmp(v, "0000-00-00", 10) == 0) continue;
                    char out[32] = {v[8], v[9], '.', v[5], v[6], '.', v[0], v[1], v[2], v[3]};
                    qsizetype n = 10;
                    if (types[c] == db::FieldType::DateTime)
                        for (qsizetype i = 10; i < len && n < 31; ++i)
                            out[n++] = v[i];
                    writer->writeCellUtf8(int(c) + 1, out, n);
                } else {
                    writer->writeCellUtf8(int(c) + 1, buffer.constData(), toUtf8.convert(v, len, buffer));
                }
            }
            writer->endRow();
            ++result.records;
            if (progress && !progress->recordWritten(result.records)) {
                result.cancelled = true;
                break;
            }
        }
    } catch (const db::DbError& e) {
        finishPartial(e.message());
    } catch (const sheet::SheetError& e) {
        finishPartial(e.message());
    }
    logExport();
    try {
        writer->close();
    } catch (const sheet::SheetError& e) {
        throw ExportError(kErrExcelAcilamadi.arg(e.message()));
    }
    result.cellsCut = writer->cellsCut();
    return result;
}

} // namespace ktn::spreadsheet
