/*
 * Declares the columns of eight tables as static TableDecl values, each built on the first call of
 * its function, and derives query field definitions and grid column lists from them. allTables
 * gathers pointers to all eight, and TableDecl::find looks up one column by name. fieldDefs turns
 * the declared columns into db::FieldDef entries and skips those whose last value is false.
 * gridColumns orders the columns that have a grid place. The yesilKartFields, basvurularFields,
 * opduserFields and sysVarFields functions keep one fieldDefs result each, built on first use and
 * shared after.
 */
#include "Tables.h"

#include <algorithm>

namespace ktn::data {
namespace {

using enum db::FieldType;

} // namespace

// Columns in the order of the tables. grid: the place in the table's grid, from 1 (0: not in
// it); width: that grid column's width in pixels (0: the grid's default); the last value false
// for a key the data module's query does not declare as a field.

const TableDecl& yesilKartTable() {
    // The fifth value is passed by fieldDefs as the field's required flag, and it is false for
    // every register column. The grid follows the grid place and not declaration order. ev_adresi
    // is declared near the top but has place 58, so it shows between ysIkametAdresi (57) and
    // ysIptalTarihi (59). Only adi_soyadi (190) and sbTCKimlikNo (110) set a width; every other
    // shown column uses the grid's default. Date columns carry size 0.
    static const TableDecl table{
        "yesil_kart",
        {
            {"adi_soyadi", Text, 40, "Adı Soyadı", false, 1, 190},
            {"ili", Text, 25, "İli", false, 70, 0},
            {"ilcesi", Text, 25, "İlçesi", false, 71, 0},
            {"yerlesim_yeri", Text, 40, "Yerleşim Yeri", false, 72, 0},
            {"cep_tel_1", Text, 20, "Cep Tel 1", false, 73, 0},
            {"cep_tel_2", Text, 20, "Cep Tel 2", false, 74, 0},
            {"cep_tel_3", Text, 20, "Cep Tel 3", false, 75, 0},
            {"is_tel_1", Text, 20, "İş Tel 1", false, 76, 0},
            {"is_tel_2", Text, 20, "İş Tel 2", false, 77, 0},
            {"is_tel_3", Text, 20, "İş Tel 3", false, 78, 0},
            {"ev_tel_1", Text, 20, "Ev Tel 1", false, 79, 0},
            {"ev_tel_2", Text, 20, "Ev Tel 2", false, 80, 0},
            {"ev_tel_3", Text, 20, "Ev Tel 3", false, 81, 0},
            {"fax_1", Text, 20, "Fax 1", false, 82, 0},
            {"fax_2", Text, 20, "Fax 2", false, 83, 0},
            {"email_adresi", Text, 70, "Email Adresi", false, 84, 0},
            {"web_site_adresi", Text, 40, "Web Site Adresi", false, 85, 0},
            {"ev_adresi", Text, 70, "Ev Adresi", false, 58, 0},
            {"is_adresi", Text, 70, "İş Adresi", false, 86, 0},
            {"kurumu", Text, 70, "Kurumu", false, 87, 0},
            {"ozel_kod_1", Text, 15, "Özel Kod 1", false, 88, 0},
            {"ozel_kod_2", Text, 15, "Özel Kod 2", false, 89, 0},
            {"ozel_kod_3", Text, 15, "Özel Kod 3", false, 90, 0},
            {"meslegi", Text, 20, "Mesleği", false, 91, 0},
            {"isi", Text, 20, "İşi", false, 92, 0},
            {"veri_grubu", Text, 5, "Veri Grubu", false, 93, 0},
            {"SMS", Text, 5, nullptr, false, 94, 0},
            {"sms_gonderildi_mi", Text, 5, "İptal", false, 0, 0},
            {"tc_no", Text, 11, "TC No", false, 95, 0},
            {"sbTCKimlikNo", Text, 40, "Tc Kimlik No", false, 2, 110},
            {"sbAd", Text, 40, "Ad", false, 3, 0},
            {"sbSoyad", Text, 40, "Soyad", false, 4, 0},
            {"sbDogumTarih", Text, 40, "Doğum Tarihi", false, 5, 0},
            {"sbDogumYer", Text, 40, "Doğum Yeri", false, 6, 0},
            {"sbAnaAd", Text, 40, "Ana Adı", false, 7, 0},
            {"sbBabaAd", Text, 40, "Baba Adı", false, 8, 0},
            {"sbCinsiyet", Text, 40, "Cinsiyet", false, 9, 0},
            {"sbDin", Text, 40, "Din", false, 10, 0},
            {"sbDurum", Text, 40, "Durum", false, 11, 0},
            {"sbMedeniHal", Text, 40, "Medeni Hal", false, 12, 0},
            {"sbOlumTarih", Text, 40, "Ölüm Tarihi", false, 13, 0},
            {"sbAileSiraNo", Text, 40, "Aile Sıra No", false, 14, 0},
            {"sbBireySiraNo", Text, 40, "Birey Sıra No", false, 15, 0},
            {"sbCiltAd", Text, 40, "Cilt Ad", false, 16, 0},
            {"sbCiltKod", Text, 40, "Cilt Kod", false, 17, 0},
            {"sbIlAd", Text, 40, "İl Ad", false, 18, 0},
            {"sbIlKod", Text, 40, "İl Kod", false, 19, 0},
            {"sbIlceAd", Text, 40, "İlçe Ad", false, 20, 0},
            {"sbIlceKod", Text, 40, "İlçe Kod", false, 21, 0},
            {"sbCuzdanSeri", Text, 40, "Cüzdan Seri", false, 22, 0},
            {"sbCuzdanNo", Text, 40, "Cüzdan No", false, 23, 0},
            {"sbVerildigiIlceAd", Text, 40, "Verildiği İlçe Ad", false, 24, 0},
            {"sbVerildigiIlceKod", Text, 40, "Verildiği İlçe Kod", false, 25, 0},
            {"sbverilmeNeden", Text, 40, "Verilme Nedeni", false, 26, 0},
            {"sbVerilmeTarih", Text, 40, "Verilme Tarihi", false, 27, 0},
            {"sbHata", Text, 40, "Hata", false, 28, 0},
            {"sbadrKoyAdresi_Il", Text, 40, "Adres - İli", false, 29, 0},
            {"sbadrKoyAdresi_IlKodu", Text, 40, "Adresi - İl Kodu", false, 30, 0},
            {"sbadrKoyAdresi_Ilce", Text, 40, "Adresi - İlçe", false, 31, 0},
            {"sbadrKoyAdresi_IlceKodu", Text, 40, "Adres - İlçe Kodu", false, 32, 0},
            {"sbadrKoyAdresi_IcKapiNo", Text, 40, "Adres - İç Kapı No", false, 33, 0},
            {"sbadrKoyAdresi_Mahalle", Text, 40, "Adres - Mahalle", false, 34, 0},
            {"sbadrKoyAdresi_MahalleKodu", Text, 40, "Adres - Mahalle Kodu", false, 35, 0},
            {"sbadrKoyAdresi_Csbm", Text, 40, "Adres - CSBM", false, 36, 0},
            {"sbadrKoyAdresi_CsbmKodu", Text, 40, "Adres - CSBM Kodu", false, 37, 0},
            {"sbadrKoyAdresi_DisKapiNo", Text, 40, "Adres - Dış Kapı No", false, 38, 0},
            {"sbadrKoyAdresi_Koy", Text, 40, "Adres - Köy", false, 39, 0},
            {"sbadrKoyAdresi_KoyKodu", Text, 40, "Adres - Köy Kodu", false, 40, 0},
            {"sbadrKoyAdresi_KoyKayitNo", Text, 40, "Adres - Köy Kayıt No", false, 41, 0},
            {"sbadrKoyAdresi_Bucak", Text, 40, "Adres - Bucak", false, 42, 0},
            {"sbadrKoyAdresi_BucakKodu", Text, 40, "Adres - Bucak Kodu", false, 43, 0},
            {"sbBagliDoktorAdi", Text, 50, "Aile Hekimi Adı", false, 44, 0},
            {"ysDefterSiraNo", Text, 10, "Defter Sıra No", false, 45, 0},
            {"ysDosyaNo", Text, 10, "Dosya No", false, 46, 0},
            {"ysTarih", Date, 0, "Tarih", false, 47, 0},
            {"ysYili", Text, 4, "Yılı", false, 48, 0},
            {"ysIptalNedeni", Text, 20, "İptal Nedeni", false, 49, 0},
            {"ysKarar", Text, 20, "Karar", false, 50, 0},
            {"ysVerilmeDurumu", Text, 20, "Verilme Durumu", false, 51, 0},
            {"ysVerilisTarihi", Date, 0, "Veriliş Tarihi", false, 52, 0},
            {"ysYoklamaDurumu", Text, 4, "Yoklama Durumu", false, 53, 0},
            {"ysOrganBagisi", Text, 5, "Organ Bağışı", false, 54, 0},
            {"ysKarneSeri", Text, 4, "Karne Seri", false, 55, 0},
            {"ysKarneNo", Text, 10, "Karne No", false, 56, 0},
            {"ysIkametAdresi", Text, 80, "İkamet Adresi", false, 57, 0},
            {"ysIptalTarihi", Date, 0, "İptal Tarihi", false, 59, 0},
            {"ysAciklama", Text, 80, "Açıklama", false, 60, 0},
            {"ysYoklamaTarihi", Date, 0, "Yoklama Tarihi", false, 61, 0},
            {"ysIptalTarihiGun", Date, 0, "İptal Tarihi Gün", false, 62, 0},
            {"ysRedNedeni", Text, 40, "Red Nedeni", false, 63, 0},
            {"ysKararNo", Text, 15, "Karar No", false, 64, 0},
            {"ysKacinciDefaVerildigi", Text, 2, "Kaçıncı Defa Verildiği", false, 65, 0},
            {"ysKanGrubu", Text, 10, "Kan Grubu", false, 66, 0},
            {"ysIlKodu", Text, 3, "Yeşil Kart İl Kodu", false, 67, 0},
            {"ysIlceKodu", Text, 2, "Yeşil Kart İlçe Kodu", false, 68, 0},
            {"ysKisiKodu", Text, 6, "Kişi Kodu", false, 69, 0},
            {"id", Integer, 0, nullptr, false, 0, 0, false},
        }};
    // The table is a function-local static, so the returned reference stays valid until the
    // program ends, and so do the pointers that allTables and find hand out.
    return table;
}

// The history table that archiveAndUpdate inserts into. Its shared columns are declared with the
// same sizes as in yesil_kart, for example ysIkametAdresi at 80 and ysIlKodu at 3, so a value
// copied from a register row is not declared shorter here.
const TableDecl& basvurularTable() {
    // Grid places run from ysTarih (1), ysYili (2) and ysDosyaNo (3) to ysDefterSiraNo (26), so
    // the history grid leads with the date, the year and the file number. SiraNo keeps the default
    // last value, so unlike the id columns elsewhere it is a declared field and is shown at place
    // 25.
    static const TableDecl table{
        "yesil_kart_basvurular",
        {
            {"sbTCKimlikNo", Text, 40, "TC Kimlik No", false, 22, 0},
            {"ysDefterSiraNo", Text, 10, "Defter Sıra No", false, 26, 0},
            {"ysDosyaNo", Text, 10, "Dosya No", false, 3, 0},
            {"ysTarih", Date, 0, "Tarih", false, 1, 0},
            {"ysYili", Text, 4, "Yılı", false, 2, 0},
            {"ysIptalNedeni", Text, 20, "İptal Nedeni", false, 10, 0},
            {"ysKarar", Text, 20, "Karar", false, 11, 0},
            {"ysVerilmeDurumu", Text, 20, "Verilme Durumu", false, 12, 0},
            {"ysVerilisTarihi", Date, 0, "Veriliş Tarihi", false, 13, 0},
            {"ysYoklamaDurumu", Text, 4, "Yoklama Durumu", false, 9, 0},
            {"ysOrganBagisi", Text, 5, "Organ Bağışı", false, 14, 0},
            {"ysKarneSeri", Text, 4, "Karne Seri", false, 15, 0},
            {"ysKarneNo", Text, 10, "Karne No", false, 16, 0},
            {"ysIkametAdresi", Text, 80, "İkamet Adresi", false, 17, 0},
            {"ysIptalTarihi", Date, 0, "İptal Tarihi", false, 18, 0},
            {"ysAciklama", Text, 80, "Açıklama", false, 19, 0},
            {"ysYoklamaTarihi", Date, 0, "Yoklama Tarihi", false, 7, 0},
            {"ysIptalTarihiGun", Date, 0, "İptal Tarihi Gün", false, 8, 0},
            {"ysRedNedeni", Text, 40, "Red Nedeni", false, 20, 0},
            {"ysKararNo", Text, 15, "Karar No", false, 21, 0},
            {"ysKacinciDefaVerildigi", Text, 2, "Kaçıncı Defa Verildiği", false, 23, 0},
            {"ysKanGrubu", Text, 10, "Kan Grubu", false, 24, 0},
            {"ysIlKodu", Text, 3, "İl Kodu", false, 4, 0},
            {"ysIlceKodu", Text, 2, "İlçe Kodu", false, 5, 0},
            {"ysKisiKodu", Text, 6, "Kişi Kodu", false, 6, 0},
            {"SiraNo", Integer, 0, nullptr, false, 25, 0},
        }};
    return table;
}

// loginname is the only column here marked required. No column has a grid place or a label, so
// withLabels changes nothing for this table. accessright and visible_menu are Memo and picture is
// Blob, each with size 0.
const TableDecl& opduserTable() {
    static const TableDecl table{"opduser",
                                 {
                                     {"loginname", Text, 250, nullptr, true, 0, 0},
                                     {"name", Text, 250, nullptr, false, 0, 0},
                                     {"password", Text, 250, nullptr, false, 0, 0},
                                     {"accessright", Memo, 0, nullptr, false, 0, 0},
                                     {"department", Text, 250, nullptr, false, 0, 0},
                                     {"departmentposition", Text, 250, nullptr, false, 0, 0},
                                     {"entryposition", Text, 250, nullptr, false, 0, 0},
                                     {"picture", Blob, 0, nullptr, false, 0, 0},
                                     {"startfullscreen", Text, 1, nullptr, false, 0, 0},
                                     {"doctorcode", Text, 4, nullptr, false, 0, 0},
                                     {"drug_access_level", SmallInt, 0, nullptr, false, 0, 0},
                                     {"groupname", Text, 250, nullptr, false, 0, 0},
                                     {"visible_menu", Memo, 0, nullptr, false, 0, 0},
                                     {"viewallmenu", Text, 1, nullptr, false, 0, 0},
                                     {"lab_staff", Text, 1, nullptr, false, 0, 0},
                                     {"id", Integer, 0, nullptr, false, 0, 0, false},
                                 }};
    return table;
}

// sys_name is required, and sys_value holds at most 250 characters.
const TableDecl& sysVarTable() {
    static const TableDecl table{"sys_var",
                                 {
                                     {"sys_name", Text, 250, nullptr, true, 0, 0},
                                     {"sys_value", Text, 250, nullptr, false, 0, 0},
                                     {"id", Integer, 0, nullptr, false, 0, 0, false},
                                 }};
    return table;
}

// Both columns have the last value false, so fieldDefs returns an empty list for this table.
const TableDecl& bilgilerTable() {
    static const TableDecl table{"bilgiler",
                                 {
                                     {"id", Integer, 0, nullptr, false, 0, 0, false},
                                     {"aciklama", Text, 40, nullptr, false, 0, 0, false},
                                 }};
    return table;
}

// The change history: zaman and kayit_id are required. The grid shows zaman (1, 130 px), kullanici
// (2, 100 px), islem (3, 80 px) and alanlar (4, 400 px). sbTCKimlikNo and kayit_id carry labels
// but no grid place, and id is not a declared field.
const TableDecl& degisiklikGecmisiTable() {
    static const TableDecl table{"degisiklik_gecmisi",
                                 {
                                     {"id", BigInt, 0, nullptr, false, 0, 0, false},
                                     {"zaman", DateTime, 0, "Zaman", true, 1, 130},
                                     {"kullanici", Text, 250, "Kullanıcı", false, 2, 100},
                                     {"sbTCKimlikNo", Text, 40, "Tc Kimlik No", false, 0, 0},
                                     {"kayit_id", Integer, 0, "Kayıt No", true, 0, 0},
                                     {"islem", Text, 10, "İşlem", false, 3, 80},
                                     {"alanlar", Memo, 0, "Alanlar", false, 4, 400},
                                 }};
    return table;
}

// The columns that the batch mark in RegisterWriter::insert writes, plus id. grup at 40 holds a
// 36-character id from newBatchId, dosya at 250 matches the right(250) cut of the file name, and
// ilk_kayit_id is BigInt like the qint64 first id written into it.
const TableDecl& aktarimGrubuTable() {
    static const TableDecl table{"aktarim_grubu",
                                 {
                                     {"id", Integer, 0, nullptr, false, 0, 0, false},
                                     {"grup", Text, 40, nullptr, true, 0, 0},
                                     {"dosya", Text, 250, nullptr, false, 0, 0},
                                     {"ilk_satir", Integer, 0, nullptr, false, 0, 0},
                                     {"son_satir", Integer, 0, nullptr, false, 0, 0},
                                     {"kayit_sayisi", Integer, 0, nullptr, false, 0, 0},
                                     {"ilk_kayit_id", BigInt, 0, nullptr, false, 0, 0},
                                     {"zaman", DateTime, 0, nullptr, true, 0, 0},
                                     {"kullanici", Text, 250, nullptr, false, 0, 0},
                                 }};
    return table;
}

// Every column but id has a label, yet none has a grid place, so gridColumns returns an empty list
// for this table. zaman is the only required column.
const TableDecl& erisimKayitlariTable() {
    static const TableDecl table{"erisim_kayitlari",
                                 {
                                     {"id", BigInt, 0, nullptr, false, 0, 0, false},
                                     {"zaman", DateTime, 0, "Zaman", true, 0, 0},
                                     {"kullanici", Text, 250, "Kullanıcı", false, 0, 0},
                                     {"islem", Text, 20, "İşlem", false, 0, 0},
                                     {"sbTCKimlikNo", Text, 40, "TC Kimlik No", false, 0, 0},
                                     {"sonuc", Text, 20, "Sonuç", false, 0, 0},
                                     {"belge", Text, 40, "Belge", false, 0, 0},
                                     {"dosya", Text, 255, "Dosya", false, 0, 0},
                                     {"kosul", Memo, 0, "Koşul", false, 0, 0},
                                     {"satir_sayisi", Integer, 0, "Satır Sayısı", false, 0, 0},
                                 }};
    return table;
}

// Built once from the statics above, so each call returns the same eight pointers in the same
// order, with the register first.
const std::vector<const TableDecl*>& allTables() {
    static const std::vector<const TableDecl*> tables = {
        &yesilKartTable(), &basvurularTable(),        &opduserTable(),      &sysVarTable(),
        &bilgilerTable(),  &degisiklikGecmisiTable(), &aktarimGrubuTable(), &erisimKayitlariTable()};
    return tables;
}

// A linear scan comparing names case-insensitively against each Latin-1 column name; the first
// match wins and nullptr means none. For example, find(u"sbtckimlikno") on yesilKartTable returns
// the sbTCKimlikNo column.
const ColumnDecl* TableDecl::find(QAnyStringView column) const {
    for (const auto& c : columns)
        if (QAnyStringView::compare(column, QLatin1String(c.name), Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// Columns whose last value is false are skipped, so yesil_kart yields every column but id. A label
// is set only when withLabels is true and the column has one; otherwise it is an empty QString, as
// for SMS.
std::vector<db::FieldDef> fieldDefs(const TableDecl& table, bool withLabels) {
    std::vector<db::FieldDef> defs;
    for (const auto& c : table.columns) {
        if (!c.field) continue;
        defs.push_back({QLatin1String(c.name), c.type, c.size,
                        withLabels && c.label ? QString::fromUtf8(c.label) : QString(), c.required, true});
    }
    return defs;
}

// Keeps only columns with a place above 0 and sorts them by place. std::sort is not stable, so two
// columns with the same place would come out in no fixed order. A width of 0 is passed on
// unchanged.
std::vector<GridColumn> gridColumns(const TableDecl& table) {
    std::vector<const ColumnDecl*> shown;
    for (const auto& c : table.columns)
        if (c.grid > 0) shown.push_back(&c);
    std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->grid < b->grid; });
    std::vector<GridColumn> out;
    for (const auto* c : shown)
        out.push_back({QLatin1String(c->name), c->width});
    return out;
}

// The list is built on the first call and then shared; the reference stays valid for the program's
// life.
const std::vector<db::FieldDef>& yesilKartFields() {
    static const auto defs = fieldDefs(yesilKartTable());
    return defs;
}

const std::vector<db::FieldDef>& basvurularFields() {
    static const auto defs = fieldDefs(basvurularTable());
    return defs;
}

const std::vector<db::FieldDef>& opduserFields() {
    static const auto defs = fieldDefs(opduserTable());
    return defs;
}

const std::vector<db::FieldDef>& sysVarFields() {
    static const auto defs = fieldDefs(sysVarTable());
    return defs;
}

// Works on a copy, so the cached list it is given keeps its labels. Every entry comes back with an
// empty label and its other values as they were.
std::vector<db::FieldDef> withoutLabels(const std::vector<db::FieldDef>& defs) {
    std::vector<db::FieldDef> out = defs;
    for (auto& d : out)
        d.label.clear();
    return out;
}

} // namespace ktn::data
