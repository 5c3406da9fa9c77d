#include "RegisterExport.h"

#include "data/AccessLog.h"
#include "data/DataModule.h"
#include "data/Tables.h"
#include "db/DbError.h"
#include "login/Rights.h"
#include "sheet/SheetWriter.h"

#include <QFile>
#include <QFileInfo>

#include "db/DbQuery.h"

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
            throw ExportError(e.message());
        }
    };
    // A copy that broke off is not finished: the writer goes unclosed, and the path keeps the
    // file it held, or none, never a shorter list that looks whole.
    auto failPartway = [&](const QString& why) {
        writer.reset();
        throw ExportError(kMsgAktarimYarim.arg(why).arg(result.records));
    };

    const QStringList names = exportColumns();
    try {
        // The register's statement read again by a streaming query of its own on the same
        // connection, so that the register query's current record stays where it is.
        db::DbQuery stream(QStringLiteral("DisaAktarim"), &dm.ZConnection1);
        stream.setFieldDefs(data::withoutLabels(data::yesilKartFields()));
        stream.setStreaming(true);
        stream.setSql(q.sql());
        stream.open();
        std::vector<int> columns;
        for (const QString& name : names) {
            const db::DbField* f = stream.findField(name);
            columns.push_back(f ? f->index() : -1);
        }
        for (int c = 0; c < names.size(); ++c)
            writer->writeCell(c + 1, names[c], true);
        writer->endRow();
        // Forward only: the rows written are let go, so that memory stays flat on any register.
        for (int row = 0; !result.cancelled && (row < stream.fetchedCount() || stream.fetchMore(256) > 0);
             ++row) {
            for (size_t c = 0; c < columns.size(); ++c) {
                if (columns[c] < 0) continue;
                // The field's text: dates dd.MM.yyyy, a zero date empty.
                const QString text = stream.text(row, columns[c]);
                if (!text.isEmpty()) writer->writeCell(int(c) + 1, text);
            }
            writer->endRow();
            ++result.records;
            if (progress && !progress->recordWritten(result.records)) result.cancelled = true;
            if (row + 1 == stream.fetchedCount()) {
                stream.discardFetchedRows();
                row = -1;
            }
        }
        stream.checkComplete();
    } catch (const db::DbError& e) {
        failPartway(e.message());
    } catch (const sheet::SheetError& e) {
        failPartway(e.message());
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
