#include "Tables.h"

namespace ktn::data {

using db::FieldDef;
using db::FieldType;

const std::vector<FieldDef>& yesilKartFields() {
    static const std::vector<FieldDef> defs = {
        {QStringLiteral("adi_soyadi"), FieldType::Text, 40, QStringLiteral("Adı Soyadı"), false, true},
        {QStringLiteral("ili"), FieldType::Text, 25, QStringLiteral("İli"), false, true},
        {QStringLiteral("ilcesi"), FieldType::Text, 25, QStringLiteral("İlçesi"), false, true},
        {QStringLiteral("yerlesim_yeri"), FieldType::Text, 40, QStringLiteral("Yerleşim Yeri"), false, true},
        {QStringLiteral("cep_tel_1"), FieldType::Text, 20, QStringLiteral("Cep Tel 1"), false, true},
        {QStringLiteral("cep_tel_2"), FieldType::Text, 20, QStringLiteral("Cep Tel 2"), false, true},
        {QStringLiteral("cep_tel_3"), FieldType::Text, 20, QStringLiteral("Cep Tel 3"), false, true},
        {QStringLiteral("is_tel_1"), FieldType::Text, 20, QStringLiteral("İş Tel 1"), false, true},
        {QStringLiteral("is_tel_2"), FieldType::Text, 20, QStringLiteral("İş Tel 2"), false, true},
        {QStringLiteral("is_tel_3"), FieldType::Text, 20, QStringLiteral("İş Tel 3"), false, true},
        {QStringLiteral("ev_tel_1"), FieldType::Text, 20, QStringLiteral("Ev Tel 1"), false, true},
        {QStringLiteral("ev_tel_2"), FieldType::Text, 20, QStringLiteral("Ev Tel 2"), false, true},
        {QStringLiteral("ev_tel_3"), FieldType::Text, 20, QStringLiteral("Ev Tel 3"), false, true},
        {QStringLiteral("fax_1"), FieldType::Text, 20, QStringLiteral("Fax 1"), false, true},
        {QStringLiteral("fax_2"), FieldType::Text, 20, QStringLiteral("Fax 2"), false, true},
        {QStringLiteral("email_adresi"), FieldType::Text, 70, QStringLiteral("Email Adresi"), false, true},
        {QStringLiteral("web_site_adresi"), FieldType::Text, 40, QStringLiteral("Web Site Adresi"), false, true},
        {QStringLiteral("ev_adresi"), FieldType::Text, 70, QStringLiteral("Ev Adresi"), false, true},
        {QStringLiteral("is_adresi"), FieldType::Text, 70, QStringLiteral("İş Adresi"), false, true},
        {QStringLiteral("kurumu"), FieldType::Text, 70, QStringLiteral("Kurumu"), false, true},
        {QStringLiteral("ozel_kod_1"), FieldType::Text, 15, QStringLiteral("Özel Kod 1"), false, true},
        {QStringLiteral("ozel_kod_2"), FieldType::Text, 15, QStringLiteral("Özel Kod 2"), false, true},
        {QStringLiteral("ozel_kod_3"), FieldType::Text, 15, QStringLiteral("Özel Kod 3"), false, true},
        {QStringLiteral("meslegi"), FieldType::Text, 20, QStringLiteral("Mesleği"), false, true},
        {QStringLiteral("isi"), FieldType::Text, 20, QStringLiteral("İşi"), false, true},
        {QStringLiteral("veri_grubu"), FieldType::Text, 5, QStringLiteral("Veri Grubu"), false, true},
        {QStringLiteral("SMS"), FieldType::Text, 5, QString(), false, true},
        {QStringLiteral("sms_gonderildi_mi"), FieldType::Text, 5, QStringLiteral("İptal"), false, true},
        {QStringLiteral("tc_no"), FieldType::Text, 11, QStringLiteral("TC No"), false, true},
        {QStringLiteral("sbTCKimlikNo"), FieldType::Text, 40, QStringLiteral("Tc Kimlik No"), false, true},
        {QStringLiteral("sbAd"), FieldType::Text, 40, QStringLiteral("Ad"), false, true},
        {QStringLiteral("sbSoyad"), FieldType::Text, 40, QStringLiteral("Soyad"), false, true},
        {QStringLiteral("sbDogumTarih"), FieldType::Text, 40, QStringLiteral("Doğum Tarihi"), false, true},
        {QStringLiteral("sbDogumYer"), FieldType::Text, 40, QStringLiteral("Doğum Yeri"), false, true},
        {QStringLiteral("sbAnaAd"), FieldType::Text, 40, QStringLiteral("Ana Adı"), false, true},
        {QStringLiteral("sbBabaAd"), FieldType::Text, 40, QStringLiteral("Baba Adı"), false, true},
        {QStringLiteral("sbCinsiyet"), FieldType::Text, 40, QStringLiteral("Cinsiyet"), false, true},
        {QStringLiteral("sbDin"), FieldType::Text, 40, QStringLiteral("Din"), false, true},
        {QStringLiteral("sbDurum"), FieldType::Text, 40, QStringLiteral("Durum"), false, true},
        {QStringLiteral("sbMedeniHal"), FieldType::Text, 40, QStringLiteral("Medeni Hal"), false, true},
        {QStringLiteral("sbOlumTarih"), FieldType::Text, 40, QStringLiteral("Ölüm Tarihi"), false, true},
        {QStringLiteral("sbAileSiraNo"), FieldType::Text, 40, QStringLiteral("Aile Sıra No"), false, true},
        {QStringLiteral("sbBireySiraNo"), FieldType::Text, 40, QStringLiteral("Birey Sıra No"), false, true},
        {QStringLiteral("sbCiltAd"), FieldType::Text, 40, QStringLiteral("Cilt Ad"), false, true},
        {QStringLiteral("sbCiltKod"), FieldType::Text, 40, QStringLiteral("Cilt Kod"), false, true},
        {QStringLiteral("sbIlAd"), FieldType::Text, 40, QStringLiteral("İl Ad"), false, true},
        {QStringLiteral("sbIlKod"), FieldType::Text, 40, QStringLiteral("İl Kod"), false, true},
        {QStringLiteral("sbIlceAd"), FieldType::Text, 40, QStringLiteral("İlçe Ad"), false, true},
        {QStringLiteral("sbIlceKod"), FieldType::Text, 40, QStringLiteral("İlçe Kod"), false, true},
        {QStringLiteral("sbCuzdanSeri"), FieldType::Text, 40, QStringLiteral("Cüzdan Seri"), false, true},
        {QStringLiteral("sbCuzdanNo"), FieldType::Text, 40, QStringLiteral("Cüzdan No"), false, true},
        {QStringLiteral("sbVerildigiIlceAd"), FieldType::Text, 40, QStringLiteral("Verildiği İlçe Ad"), false, true},
        {QStringLiteral("sbVerildigiIlceKod"), FieldType::Text, 40, QStringLiteral("Verildiği İlçe Kod"), false, true},
        {QStringLiteral("sbverilmeNeden"), FieldType::Text, 40, QStringLiteral("Verilme Nedeni"), false, true},
        {QStringLiteral("sbVerilmeTarih"), FieldType::Text, 40, QStringLiteral("Verilme Tarihi"), false, true},
        {QStringLiteral("sbHata"), FieldType::Text, 40, QStringLiteral("Hata"), false, true},
        {QStringLiteral("sbadrKoyAdresi_Il"), FieldType::Text, 40, QStringLiteral("Adres - İli"), false, true},
        {QStringLiteral("sbadrKoyAdresi_IlKodu"), FieldType::Text, 40, QStringLiteral("Adresi - İl Kodu"), false, true},
        {QStringLiteral("sbadrKoyAdresi_Ilce"), FieldType::Text, 40, QStringLiteral("Adresi - İlçe"), false, true},
        {QStringLiteral("sbadrKoyAdresi_IlceKodu"), FieldType::Text, 40, QStringLiteral("Adres - İlçe Kodu"), false, true},
        {QStringLiteral("sbadrKoyAdresi_IcKapiNo"), FieldType::Text, 40, QStringLiteral("Adres - İç Kapı No"), false, true},
        {QStringLiteral("sbadrKoyAdresi_Mahalle"), FieldType::Text, 40, QStringLiteral("Adres - Mahalle"), false, true},
        {QStringLiteral("sbadrKoyAdresi_MahalleKodu"), FieldType::Text, 40, QStringLiteral("Adres - Mahalle Kodu"), false, true},
        {QStringLiteral("sbadrKoyAdresi_Csbm"), FieldType::Text, 40, QStringLiteral("Adres - CSBM"), false, true},
        {QStringLiteral("sbadrKoyAdresi_CsbmKodu"), FieldType::Text, 40, QStringLiteral("Adres - CSBM Kodu"), false, true},
        {QStringLiteral("sbadrKoyAdresi_DisKapiNo"), FieldType::Text, 40, QStringLiteral("Adres - Dış Kapı No"), false, true},
        {QStringLiteral("sbadrKoyAdresi_Koy"), FieldType::Text, 40, QStringLiteral("Adres - Köy"), false, true},
        {QStringLiteral("sbadrKoyAdresi_KoyKodu"), FieldType::Text, 40, QStringLiteral("Adres - Köy Kodu"), false, true},
        {QStringLiteral("sbadrKoyAdresi_KoyKayitNo"), FieldType::Text, 40, QStringLiteral("Adres - Köy Kayıt No"), false, true},
        {QStringLiteral("sbadrKoyAdresi_Bucak"), FieldType::Text, 40, QStringLiteral("Adres - Bucak"), false, true},
        {QStringLiteral("sbadrKoyAdresi_BucakKodu"), FieldType::Text, 40, QStringLiteral("Adres - Bucak Kodu"), false, true},
        {QStringLiteral("sbBagliDoktorAdi"), FieldType::Text, 50, QStringLiteral("Aile Hekimi Adı"), false, true},
        {QStringLiteral("ysDefterSiraNo"), FieldType::Text, 10, QStringLiteral("Defter Sıra No"), false, true},
        {QStringLiteral("ysDosyaNo"), FieldType::Text, 10, QStringLiteral("Dosya No"), false, true},
        {QStringLiteral("ysTarih"), FieldType::Date, 0, QStringLiteral("Tarih"), false, true},
        {QStringLiteral("ysYili"), FieldType::Text, 4, QStringLiteral("Yılı"), false, true},
        {QStringLiteral("ysIptalNedeni"), FieldType::Text, 20, QStringLiteral("İptal Nedeni"), false, true},
        {QStringLiteral("ysKarar"), FieldType::Text, 20, QStringLiteral("Karar"), false, true},
        {QStringLiteral("ysVerilmeDurumu"), FieldType::Text, 20, QStringLiteral("Verilme Durumu"), false, true},
        {QStringLiteral("ysVerilisTarihi"), FieldType::Date, 0, QStringLiteral("Veriliş Tarihi"), false, true},
        {QStringLiteral("ysYoklamaDurumu"), FieldType::Text, 4, QStringLiteral("Yoklama Durumu"), false, true},
        {QStringLiteral("ysOrganBagisi"), FieldType::Text, 5, QStringLiteral("Organ Bağışı"), false, true},
        {QStringLiteral("ysKarneSeri"), FieldType::Text, 4, QStringLiteral("Karne Seri"), false, true},
        {QStringLiteral("ysKarneNo"), FieldType::Text, 10, QStringLiteral("Karne No"), false, true},
        {QStringLiteral("ysIkametAdresi"), FieldType::Text, 80, QStringLiteral("İkamet Adresi"), false, true},
        {QStringLiteral("ysIptalTarihi"), FieldType::Date, 0, QStringLiteral("İptal Tarihi"), false, true},
        {QStringLiteral("ysAciklama"), FieldType::Text, 80, QStringLiteral("Açıklama"), false, true},
        {QStringLiteral("ysYoklamaTarihi"), FieldType::Date, 0, QStringLiteral("Yoklama Tarihi"), false, true},
        {QStringLiteral("ysIptalTarihiGun"), FieldType::Date, 0, QStringLiteral("İptal Tarihi Gün"), false, true},
        {QStringLiteral("ysRedNedeni"), FieldType::Text, 40, QStringLiteral("Red Nedeni"), false, true},
        {QStringLiteral("ysKararNo"), FieldType::Text, 15, QStringLiteral("Karar No"), false, true},
        {QStringLiteral("ysKacinciDefaVerildigi"), FieldType::Text, 2, QStringLiteral("Kaçıncı Defa Verildiği"), false, true},
        {QStringLiteral("ysKanGrubu"), FieldType::Text, 10, QStringLiteral("Kan Grubu"), false, true},
        {QStringLiteral("ysIlKodu"), FieldType::Text, 3, QStringLiteral("Yeşil Kart İl Kodu"), false, true},
        {QStringLiteral("ysIlceKodu"), FieldType::Text, 2, QStringLiteral("Yeşil Kart İlçe Kodu"), false, true},
        {QStringLiteral("ysKisiKodu"), FieldType::Text, 6, QStringLiteral("Kişi Kodu"), false, true},
    };
    return defs;
}

const std::vector<FieldDef>& basvurularFields() {
    static const std::vector<FieldDef> defs = {
        {QStringLiteral("sbTCKimlikNo"), FieldType::Text, 40, QStringLiteral("TC Kimlik No"), false, true},
        {QStringLiteral("ysDefterSiraNo"), FieldType::Text, 10, QStringLiteral("Defter Sıra No"), false, true},
        {QStringLiteral("ysDosyaNo"), FieldType::Text, 10, QStringLiteral("Dosya No"), false, true},
        {QStringLiteral("ysTarih"), FieldType::Date, 0, QStringLiteral("Tarih"), false, true},
        {QStringLiteral("ysYili"), FieldType::Text, 4, QStringLiteral("Yılı"), false, true},
        {QStringLiteral("ysIptalNedeni"), FieldType::Text, 20, QStringLiteral("İptal Nedeni"), false, true},
        {QStringLiteral("ysKarar"), FieldType::Text, 20, QStringLiteral("Karar"), false, true},
        {QStringLiteral("ysVerilmeDurumu"), FieldType::Text, 20, QStringLiteral("Verilme Durumu"), false, true},
        {QStringLiteral("ysVerilisTarihi"), FieldType::Date, 0, QStringLiteral("Veriliş Tarihi"), false, true},
        {QStringLiteral("ysYoklamaDurumu"), FieldType::Text, 4, QStringLiteral("Yoklama Durumu"), false, true},
        {QStringLiteral("ysOrganBagisi"), FieldType::Text, 5, QStringLiteral("Organ Bağışı"), false, true},
        {QStringLiteral("ysKarneSeri"), FieldType::Text, 4, QStringLiteral("Karne Seri"), false, true},
        {QStringLiteral("ysKarneNo"), FieldType::Text, 10, QStringLiteral("Karne No"), false, true},
        {QStringLiteral("ysIkametAdresi"), FieldType::Text, 80, QStringLiteral("İkamet Adresi"), false, true},
        {QStringLiteral("ysIptalTarihi"), FieldType::Date, 0, QStringLiteral("İptal Tarihi"), false, true},
        {QStringLiteral("ysAciklama"), FieldType::Text, 80, QStringLiteral("Açıklama"), false, true},
        {QStringLiteral("ysYoklamaTarihi"), FieldType::Date, 0, QStringLiteral("Yoklama Tarihi"), false, true},
        {QStringLiteral("ysIptalTarihiGun"), FieldType::Date, 0, QStringLiteral("İptal Tarihi Gün"), false, true},
        {QStringLiteral("ysRedNedeni"), FieldType::Text, 40, QStringLiteral("Red Nedeni"), false, true},
        {QStringLiteral("ysKararNo"), FieldType::Text, 15, QStringLiteral("Karar No"), false, true},
        {QStringLiteral("ysKacinciDefaVerildigi"), FieldType::Text, 2, QStringLiteral("Kaçıncı Defa Verildiği"), false, true},
        {QStringLiteral("ysKanGrubu"), FieldType::Text, 10, QStringLiteral("Kan Grubu"), false, true},
        {QStringLiteral("ysIlKodu"), FieldType::Text, 3, QStringLiteral("İl Kodu"), false, true},
        {QStringLiteral("ysIlceKodu"), FieldType::Text, 2, QStringLiteral("İlçe Kodu"), false, true},
        {QStringLiteral("ysKisiKodu"), FieldType::Text, 6, QStringLiteral("Kişi Kodu"), false, true},
        {QStringLiteral("SiraNo"), FieldType::Integer, 0, QString(), false, true},
    };
    return defs;
}

const std::vector<FieldDef>& opduserFields() {
    static const std::vector<FieldDef> defs = {
        {QStringLiteral("loginname"), FieldType::Text, 250, QString(), true, true},
        {QStringLiteral("name"), FieldType::Text, 250, QString(), false, true},
        {QStringLiteral("password"), FieldType::Text, 250, QString(), false, true},
        {QStringLiteral("accessright"), FieldType::Memo, 0, QString(), false, true},
        {QStringLiteral("department"), FieldType::Text, 250, QString(), false, true},
        {QStringLiteral("departmentposition"), FieldType::Text, 250, QString(), false, true},
        {QStringLiteral("entryposition"), FieldType::Text, 250, QString(), false, true},
        {QStringLiteral("picture"), FieldType::Blob, 0, QString(), false, true},
        {QStringLiteral("startfullscreen"), FieldType::Text, 1, QString(), false, true},
        {QStringLiteral("doctorcode"), FieldType::Text, 4, QString(), false, true},
        {QStringLiteral("drug_access_level"), FieldType::SmallInt, 0, QString(), false, true},
        {QStringLiteral("groupname"), FieldType::Text, 250, QString(), false, true},
        {QStringLiteral("visible_menu"), FieldType::Memo, 0, QString(), false, true},
        {QStringLiteral("viewallmenu"), FieldType::Text, 1, QString(), false, true},
        {QStringLiteral("lab_staff"), FieldType::Text, 1, QString(), false, true},
    };
    return defs;
}

const std::vector<FieldDef>& sysVarFields() {
    static const std::vector<FieldDef> defs = {
        {QStringLiteral("sys_name"), FieldType::Text, 250, QString(), true, true},
        {QStringLiteral("sys_value"), FieldType::Text, 250, QString(), false, true},
    };
    return defs;
}

std::vector<FieldDef> withoutLabels(const std::vector<FieldDef>& defs) {
    std::vector<FieldDef> out = defs;
    for (auto& d : out) d.label.clear();
    return out;
}

} // namespace ktn::data
