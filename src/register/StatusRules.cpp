#include "StatusRules.h"

#include "RecordSearch.h"
#include "data/RegisterWriter.h"
#include "data/Tables.h"
#include "db/DbQuery.h"

#include <QStringList>

namespace ktn::reg {
namespace {

constexpr Switch S = Switch::Same, O = Switch::On, F = Switch::Off;

} // namespace

const Layout& layout(int number) {
    //                                       K  T  V  C  N  D  R
    static const Layout layouts[9] = {
        {0, {S, S, S, S, S, S, S}}, {1, {O, O, O, O, O, O, O}}, // granted, delivery known
        {2, {O, O, F, F, F, F, F}},                             // granted, delivery set to not collected
        {3, {O, O, O, S, S, S, S}},                             // granted, delivery left empty
        {4, {O, F, F, F, F, F, O}},                             // rejected or undecided
        {5, {S, S, O, O, O, F, F}},                             // collected
        {6, {S, S, F, F, O, F, O}},                             // not collected or empty
        {7, {S, S, S, S, S, O, F}},                             // cancellation reason given
        {8, {S, S, S, S, S, F, F}},                             // no cancellation reason
    };
    return layouts[number >= 0 && number <= 8 ? number : 0];
}

void applyLayout(const Layout& l, EditorStates& states) {
    for (int i = 0; i < kGovernedCount; ++i) {
        if (l.switches[size_t(i)] == Switch::On)
            states[size_t(i)] = true;
        else if (l.switches[size_t(i)] == Switch::Off)
            states[size_t(i)] = false;
    }
}

const QStringList& historyApplicationColumns() {
    // The history table's columns that the register row has too, but the person's number.
    static const QStringList columns = [] {
        QStringList out;
        for (const auto& c : data::basvurularTable().columns)
            if (data::yesilKartTable().find(QLatin1String(c.name)) && qstrcmp(c.name, "sbTCKimlikNo") != 0)
                out << QLatin1String(c.name);
        return out;
    }();
    return columns;
}

bool isApplicationDateColumn(const QString& column) {
    const auto* c = data::basvurularTable().find(column);
    return c && c->type == db::FieldType::Date && historyApplicationColumns().contains(column);
}

StatusRules::StatusRules(db::DbQuery& registerQuery, db::DbQuery& historyQuery, Questions& questions)
    : m_reg(registerQuery), m_history(historyQuery), m_questions(questions) {}

void StatusRules::setDefaultCodes(const QString& ilKodu, const QString& ilceKodu) {
    m_ilKodu = ilKodu;
    m_ilceKodu = ilceKodu;
}

QString StatusRules::text(const char* column) const {
    return m_reg.fieldByName(QLatin1String(column))->asString();
}

void StatusRules::setText(const char* column, const QString& value) {
    m_reg.fieldByName(QLatin1String(column))->setAsString(value);
}

RuleOutcome StatusRules::kararExit() {
    if (!m_reg.isOpen()) return {};
    if (text("ysKarar") == kVerilen) {
        if (!text("ysVerilmeDurumu").isEmpty()) return {layout(1), FocusTarget::None};
        if (m_questions.ask(kQ1)) {
            m_reg.edit();
            setText("ysVerilmeDurumu", kTeslimAlmayan);
            return {layout(2), FocusTarget::KararNo};
        }
        return {layout(3), FocusTarget::KararNo};
    }
    if (!text("ysVerilmeDurumu").isEmpty() && m_questions.ask(kQ2)) {
        m_reg.edit();
        setText("ysVerilmeDurumu", QString());
    }
    return {layout(4), FocusTarget::None};
}

RuleOutcome StatusRules::verilmeDurumuExit() {
    if (!m_reg.isOpen()) return {};
    if (text("ysVerilmeDurumu") == kTeslimAlan) {
        if (text("ysIlKodu").isEmpty() && m_questions.ask(kQ3)) {
            m_reg.edit();
            setText("ysIlKodu", m_ilKodu);
            setText("ysIlceKodu", m_ilceKodu);
        }
        return {layout(5), FocusTarget::VerilisTarihi};
    }
    if (!text("ysIlKodu").isEmpty() && m_questions.ask(kQ4)) {
        m_reg.edit();
        setText("ysIlKodu", QString());
        setText("ysIlceKodu", QString());
        m_reg.fieldByName(QStringLiteral("ysVerilisTarihi"))->clear();
    }
    return {layout(6), FocusTarget::None};
}

RuleOutcome StatusRules::iptalNedeniExit() {
    if (!m_reg.isOpen()) return {};
    if (!text("ysIptalNedeni").isEmpty()) return {layout(7), FocusTarget::IptalTarihi};
    return {layout(8), FocusTarget::None};
}

void StatusRules::verilisTarihiExit() {
    auto* review = m_reg.fieldByName(QStringLiteral("ysYoklamaTarihi"));
    if (!review->isNull()) return;
    const QDate applied = m_reg.fieldByName(QStringLiteral("ysTarih"))->asDate();
    if (!applied.isValid()) return; // no base date: the review date stays empty
    m_reg.edit();
    // addYears turns 29 February into 28 February in a year without it.
    m_reg.fieldByName(QStringLiteral("ysYoklamaTarihi"))->setAsDate(applied.addYears(1));
}

RuleOutcome StatusRules::yeniBasvuruAc(const QDate& today) {
    if (text("ysDosyaNo").isEmpty()) {
        m_reg.edit();
        m_reg.fieldByName(QStringLiteral("ysTarih"))->setAsDate(today);
        setText("ysKarar", kRed);
        return {layout(m_reg.isOpen() ? 4 : 0), FocusTarget::DosyaNo};
    }

    // Archive the application on file as a history row of the same person, and start the new
    // application on the register row: both saves or neither (one transaction of the register's
    // writer), so a retry never archives twice.
    m_reg.edit();
    if (!m_history.isOpen()) {
        m_history.setSql(historyStatement(text("sbTCKimlikNo")));
        m_history.open();
    }
    // A row not on the server yet is saved as it stands first, so that it has its key.
    if (m_reg.state() == db::DbQuery::State::Insert) {
        m_reg.post();
        m_reg.edit();
    }
    data::RegisterRecord record = data::RegisterRecord::fromQuery(m_reg);
    std::vector<std::pair<QString, std::optional<QString>>> history;
    history.emplace_back(QStringLiteral("sbTCKimlikNo"), record.text("sbTCKimlikNo"));
    for (const QString& column : historyApplicationColumns()) {
        // Text as text, dates as dates; an empty date stays empty.
        if (isApplicationDateColumn(column))
            history.emplace_back(column, record.value(data::RegisterRecord::columnIndex(column)));
        else
            history.emplace_back(column, record.text(column));
    }
    for (const QString& column : historyApplicationColumns()) {
        if (column == QLatin1String("ysTarih")) continue;
        if (isApplicationDateColumn(column))
            record.clear(column);
        else
            record.setText(column, QString());
    }
    record.setDate("ysTarih", today);
    record.setText("ysKarar", kRed);
    // The residence address is empty now, so the save composes it again from the address parts.
    const data::WriteResult w = data::RegisterWriter(*m_reg.connection()).archiveAndUpdate(history, record);
    if (w.outcome == data::WriteOutcome::Failed) throw w.error(); // the row stays in edit mode as it was
    // Saved or not known: both grids show what the server holds.
    try {
        m_reg.reloadRow();
        m_history.refresh();
    } catch (const db::DbError&) {
        if (w.saved()) throw;
    }
    if (w.outcome == data::WriteOutcome::Unknown)
        throw db::DbError(db::DbErrorKind::OutcomeUnknown, kMsgYeniBasvuruBilinmiyor.arg(w.message), w.code);
    m_reg.edit();
    return {layout(4), FocusTarget::DosyaNo};
}

} // namespace ktn::reg
