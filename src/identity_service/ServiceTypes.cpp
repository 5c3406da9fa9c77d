/*
 * Backs the header's records with one static name list per record type, plus per-instance value
 * and flag lists of the same length. Reading an answer matches child element names against that
 * list. Writing emits only the fields flagged as specified. The address helpers build a field name
 * from a group prefix, an underscore and a suffix, so BeldeAdresi with Koy gives BeldeAdresi_Koy.
 */
#include "ServiceTypes.h"

#include <QXmlStreamWriter>

namespace ktn::kps {

// Only a pointer to the names is kept, so the list must outlive the record; each subclass passes
// its function-local static list.
SoapRecord::SoapRecord(const QStringList& names)
    : m_names(&names), m_values(names.size()), m_specified(names.size(), false) {}

// Exact-case linear scan. Because the name list comes from the same macro as the subclass's Field
// enum, a found position equals that field's enum value.
int SoapRecord::indexOf(QStringView name) const {
    for (qsizetype i = 0; i < m_names->size(); ++i)
        if (m_names->at(i) == name) return int(i);
    return -1;
}

// The index must be in range: callers pass an enum value or a non-negative result of indexOf. The
// flag is set even for empty text, so an assigned empty field is still written.
void SoapRecord::setValue(int index, const QString& value) {
    m_values[index] = value;
    m_specified[index] = true;
}

QString SoapRecord::value(QStringView name) const {
    const int i = indexOf(name);
    return i < 0 ? QString() : m_values.at(i);
}

void SoapRecord::readFrom(const soap::SoapElement& element) {
    // Clears everything first so nothing from an earlier read survives.
    for (qsizetype i = 0; i < m_values.size(); ++i) {
        m_values[i].clear();
        m_specified[i] = false;
    }
    for (const auto& c : element.children) {
        const int i = indexOf(c.name);
        // When a field's element repeats, only the first is kept because its flag is already set;
        // a nil element gives empty but specified text.
        if (i >= 0 && !m_specified[i]) setValue(i, c.nil ? QString() : c.text);
    }
}

void SoapRecord::writeTo(QXmlStreamWriter& w, const QString& elementName) const {
    w.writeStartElement(elementName);
    // Fields go out in record order, whatever order they were read or assigned in.
    for (qsizetype i = 0; i < m_values.size(); ++i)
        if (m_specified[i]) w.writeTextElement(m_names->at(i), m_values[i]);
    w.writeEndElement();
}

TCKimlikNoKisiBilgi::TCKimlikNoKisiBilgi() : SoapRecord(fieldNames()) {}

const QStringList& TCKimlikNoKisiBilgi::fieldNames() {
    // The macro turns each field into a string literal, so this order matches the Field enum.
    static const QStringList names{KTN_KPS_TCKIMLIKNOKISIBILGI_FIELDS(KTN_KPS_FIELD_NAME)};
    return names;
}

AdresKisiBilgi::AdresKisiBilgi() : SoapRecord(fieldNames()) {}

const QStringList& AdresKisiBilgi::fieldNames() {
    static const QStringList names{KTN_KPS_ADRESKISIBILGI_FIELDS(KTN_KPS_FIELD_NAME)};
    return names;
}

QString groupPrefix(AddressGroup group) {
    switch (group) {
    case AddressGroup::IlIlceMerkeziAdresi:
        return QStringLiteral("IlIlceMerkeziAdresi");
    case AddressGroup::BeldeAdresi:
        return QStringLiteral("BeldeAdresi");
    case AddressGroup::KoyAdresi:
        return QStringLiteral("KoyAdresi");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

const QStringList& groupSuffixes(AddressGroup group) {
    static const QStringList all{
        QStringLiteral("Il"),          QStringLiteral("IlKodu"),   QStringLiteral("Ilce"),
        QStringLiteral("IlceKodu"),    QStringLiteral("IcKapiNo"), QStringLiteral("Mahalle"),
        QStringLiteral("MahalleKodu"), QStringLiteral("Csbm"),     QStringLiteral("CsbmKodu"),
        QStringLiteral("DisKapiNo"),   QStringLiteral("Koy"),      QStringLiteral("KoyKodu"),
        QStringLiteral("KoyKayitNo"),  QStringLiteral("Bucak"),    QStringLiteral("BucakKodu")};
    // The first ten suffixes, Il through DisKapiNo, are those the centre group has in the field
    // list; the other groups also have the village and sub-district fields.
    static const QStringList centre = all.mid(0, 10);
    return group == AddressGroup::IlIlceMerkeziAdresi ? centre : all;
}

QString AdresKisiBilgi::groupValue(AddressGroup group, QStringView suffix) const {
    // A combination with no field, such as IlIlceMerkeziAdresi_Koy, gives -1 from indexOf and so
    // empty text.
    return value(groupPrefix(group) + QLatin1Char('_') + suffix.toString());
}

void AdresKisiBilgi::setGroupValue(AddressGroup group, QStringView suffix, const QString& v) {
    const int i = indexOf(groupPrefix(group) + QLatin1Char('_') + suffix.toString());
    // Names that are not fields are ignored without notice.
    if (i >= 0) setValue(i, v);
}

YabanciTCKimlikNoKisiBilgi::YabanciTCKimlikNoKisiBilgi() : SoapRecord(fieldNames()) {}

const QStringList& YabanciTCKimlikNoKisiBilgi::fieldNames() {
    static const QStringList names{KTN_KPS_YABANCI_FIELDS(KTN_KPS_FIELD_NAME)};
    return names;
}

} // namespace ktn::kps
