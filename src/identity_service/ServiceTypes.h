#pragma once
// The records of the identity-sharing service (namespace "http://localhost/sbkpsws"). Every
// field is text and optional on the wire: a field read from an answer whose element is absent
// stays empty, with its "specified" flag clear; assigning a field sets the flag, and a record
// written to a message carries only its specified fields, in the record's order.
#include "soap/SoapEnvelope.h"

#include <QList>
#include <QString>
#include <QStringList>

class QXmlStreamWriter;

namespace ktn::kps {

// The fields of a record by position, with their specified flags.
class SoapRecord {
public:
    int fieldCount() const { return int(m_names->size()); }
    const QString& fieldName(int index) const { return m_names->at(index); }
    int indexOf(QStringView name) const; // -1 when the record has no such field (exact case)

    const QString& value(int index) const { return m_values.at(index); }
    void setValue(int index, const QString& value);
    bool isSpecified(int index) const { return m_specified.at(index); }
    // By name; empty text for a name that is not a field.
    QString value(QStringView name) const;

    // Takes the fields from an answer's element, by local name; absent fields become empty and
    // unspecified, elements that are not fields are ignored.
    void readFrom(const soap::SoapElement& element);
    // Writes <elementName> with the specified fields as children (in the writer's current
    // default namespace).
    void writeTo(QXmlStreamWriter& writer, const QString& elementName) const;

protected:
    explicit SoapRecord(const QStringList& names);

private:
    const QStringList* m_names;
    QList<QString> m_values;
    QList<bool> m_specified;
};

// clang-format off
// The fields of each record, in the record's order, as lists for the macros below.
#define KTN_KPS_FIELD_INDEX(n) f_##n,
#define KTN_KPS_FIELD_NAME(n) QStringLiteral(#n),
#define KTN_KPS_FIELD_ACCESSORS(n) \
    const QString& n() const { return value(f_##n); } \
    void set##n(const QString& v) { setValue(f_##n, v); }

// Person data from the civil register.
#define KTN_KPS_TCKIMLIKNOKISIBILGI_FIELDS(X) \
    X(TCKimlikNo) X(Ad) X(Soyad) X(DogumTarih) X(DogumYer) X(AnaAd) \
    X(BabaAd) X(Cinsiyet) X(Din) X(Durum) X(MedeniHal) X(OlumTarih) \
    X(OlumYer) X(AileSiraNo) X(BireySiraNo) X(CiltAd) X(CiltKod) X(IlAd) \
    X(IlKod) X(IlceAd) X(IlceKod) X(CuzdanSeri) X(CuzdanNo) X(VerildigiIlceAd) \
    X(VerildigiIlceKod) X(verilmeNeden) X(VerilmeTarih) X(Hata)

class TCKimlikNoKisiBilgi : public SoapRecord {
public:
    enum Field { KTN_KPS_TCKIMLIKNOKISIBILGI_FIELDS(KTN_KPS_FIELD_INDEX) FieldCount };
    TCKimlikNoKisiBilgi();
    static const QStringList& fieldNames();
    KTN_KPS_TCKIMLIKNOKISIBILGI_FIELDS(KTN_KPS_FIELD_ACCESSORS)
};

// Address data: the number, the group of a province or district centre, the service's error
// text, then the groups of a small municipality and of a village.
#define KTN_KPS_ADRESKISIBILGI_FIELDS(X) \
    X(AdresNo) X(IlIlceMerkeziAdresi_Il) X(IlIlceMerkeziAdresi_IlKodu) \
    X(IlIlceMerkeziAdresi_Ilce) X(IlIlceMerkeziAdresi_IlceKodu) X(IlIlceMerkeziAdresi_IcKapiNo) \
    X(IlIlceMerkeziAdresi_Mahalle) X(IlIlceMerkeziAdresi_MahalleKodu) X(IlIlceMerkeziAdresi_Csbm) \
    X(IlIlceMerkeziAdresi_CsbmKodu) X(IlIlceMerkeziAdresi_DisKapiNo) X(hata) \
    X(BeldeAdresi_Il) X(BeldeAdresi_IlKodu) X(BeldeAdresi_Ilce) \
    X(BeldeAdresi_IlceKodu) X(BeldeAdresi_IcKapiNo) X(BeldeAdresi_Mahalle) \
    X(BeldeAdresi_MahalleKodu) X(BeldeAdresi_Csbm) X(BeldeAdresi_CsbmKodu) \
    X(BeldeAdresi_DisKapiNo) X(BeldeAdresi_Koy) X(BeldeAdresi_KoyKodu) \
    X(BeldeAdresi_KoyKayitNo) X(BeldeAdresi_Bucak) X(BeldeAdresi_BucakKodu) \
    X(KoyAdresi_Il) X(KoyAdresi_IlKodu) X(KoyAdresi_Ilce) \
    X(KoyAdresi_IlceKodu) X(KoyAdresi_IcKapiNo) X(KoyAdresi_Mahalle) \
    X(KoyAdresi_MahalleKodu) X(KoyAdresi_Csbm) X(KoyAdresi_CsbmKodu) \
    X(KoyAdresi_DisKapiNo) X(KoyAdresi_Koy) X(KoyAdresi_KoyKodu) \
    X(KoyAdresi_KoyKayitNo) X(KoyAdresi_Bucak) X(KoyAdresi_BucakKodu)

// The three address groups, in the order the lookups read them.
enum class AddressGroup { IlIlceMerkeziAdresi, BeldeAdresi, KoyAdresi };
inline constexpr AddressGroup kAddressGroups[] = {AddressGroup::IlIlceMerkeziAdresi,
                                                  AddressGroup::BeldeAdresi, AddressGroup::KoyAdresi};
QString groupPrefix(AddressGroup group); // "IlIlceMerkeziAdresi", ...
// The suffixes of a group, in the record's order: ten for the centre, fifteen for the others.
const QStringList& groupSuffixes(AddressGroup group);

class AdresKisiBilgi : public SoapRecord {
public:
    enum Field { KTN_KPS_ADRESKISIBILGI_FIELDS(KTN_KPS_FIELD_INDEX) FieldCount };
    AdresKisiBilgi();
    static const QStringList& fieldNames();
    KTN_KPS_ADRESKISIBILGI_FIELDS(KTN_KPS_FIELD_ACCESSORS)

    // prefix + "_" + suffix; empty text when the group has no such element.
    QString groupValue(AddressGroup group, QStringView suffix) const;
    void setGroupValue(AddressGroup group, QStringView suffix, const QString& value);
};

// A foreign national.
#define KTN_KPS_YABANCI_FIELDS(X) \
    X(kimlikNoField) X(adField) X(soyadField) X(cinsiyetField) \
    X(dogumTarihField) X(uyrukKodField) X(uyrukAdField)
// clang-format on

class YabanciTCKimlikNoKisiBilgi : public SoapRecord {
public:
    enum Field { KTN_KPS_YABANCI_FIELDS(KTN_KPS_FIELD_INDEX) FieldCount };
    YabanciTCKimlikNoKisiBilgi();
    static const QStringList& fieldNames();
    KTN_KPS_YABANCI_FIELDS(KTN_KPS_FIELD_ACCESSORS)
};

// Province and district lists: the answer's XML as it came, not interpreted here.
struct IlGetirResult {
    QString schema;
};
struct IlceGetirResult {
    QString schema;
};

using ArrayOfTCKimlikNoKisiBilgi = QList<TCKimlikNoKisiBilgi>;
using ArrayOfAdresKisiBilgi = QList<AdresKisiBilgi>;
using ArrayOfYabanciTCKimlikNoKisiBilgi = QList<YabanciTCKimlikNoKisiBilgi>;

// The element name of a record in an array: the record type's name.
inline const QString kTCKimlikNoKisiBilgi = QStringLiteral("TCKimlikNoKisiBilgi");
inline const QString kAdresKisiBilgi = QStringLiteral("AdresKisiBilgi");
inline const QString kYabanciTCKimlikNoKisiBilgi = QStringLiteral("YabanciTCKimlikNoKisiBilgi");

} // namespace ktn::kps
