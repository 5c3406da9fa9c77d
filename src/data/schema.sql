-- The database of the green-card register, in latin5 (Turkish). Every statement may be run
-- again on a database that already has the tables: nothing that exists is changed.
-- Text columns are NOT NULL DEFAULT '' so that a new row's untouched texts are empty, not null;
-- dates may be null (an empty date). Tables that had no key of their own have an added `id`.

CREATE TABLE IF NOT EXISTS `yesil_kart` (
  `adi_soyadi` VARCHAR(40) NOT NULL DEFAULT '',
  `ili` VARCHAR(25) NOT NULL DEFAULT '',
  `ilcesi` VARCHAR(25) NOT NULL DEFAULT '',
  `yerlesim_yeri` VARCHAR(40) NOT NULL DEFAULT '',
  `cep_tel_1` VARCHAR(20) NOT NULL DEFAULT '',
  `cep_tel_2` VARCHAR(20) NOT NULL DEFAULT '',
  `cep_tel_3` VARCHAR(20) NOT NULL DEFAULT '',
  `is_tel_1` VARCHAR(20) NOT NULL DEFAULT '',
  `is_tel_2` VARCHAR(20) NOT NULL DEFAULT '',
  `is_tel_3` VARCHAR(20) NOT NULL DEFAULT '',
  `ev_tel_1` VARCHAR(20) NOT NULL DEFAULT '',
  `ev_tel_2` VARCHAR(20) NOT NULL DEFAULT '',
  `ev_tel_3` VARCHAR(20) NOT NULL DEFAULT '',
  `fax_1` VARCHAR(20) NOT NULL DEFAULT '',
  `fax_2` VARCHAR(20) NOT NULL DEFAULT '',
  `email_adresi` VARCHAR(70) NOT NULL DEFAULT '',
  `web_site_adresi` VARCHAR(40) NOT NULL DEFAULT '',
  `ev_adresi` VARCHAR(70) NOT NULL DEFAULT '',
  `is_adresi` VARCHAR(70) NOT NULL DEFAULT '',
  `kurumu` VARCHAR(70) NOT NULL DEFAULT '',
  `ozel_kod_1` VARCHAR(15) NOT NULL DEFAULT '',
  `ozel_kod_2` VARCHAR(15) NOT NULL DEFAULT '',
  `ozel_kod_3` VARCHAR(15) NOT NULL DEFAULT '',
  `meslegi` VARCHAR(20) NOT NULL DEFAULT '',
  `isi` VARCHAR(20) NOT NULL DEFAULT '',
  `veri_grubu` VARCHAR(5) NOT NULL DEFAULT '',
  `SMS` VARCHAR(5) NOT NULL DEFAULT '',
  `sms_gonderildi_mi` VARCHAR(5) NOT NULL DEFAULT '',
  `tc_no` VARCHAR(11) NOT NULL DEFAULT '',
  `sbTCKimlikNo` VARCHAR(40) NOT NULL DEFAULT '',
  `sbAd` VARCHAR(40) NOT NULL DEFAULT '',
  `sbSoyad` VARCHAR(40) NOT NULL DEFAULT '',
  `sbDogumTarih` VARCHAR(40) NOT NULL DEFAULT '',
  `sbDogumYer` VARCHAR(40) NOT NULL DEFAULT '',
  `sbAnaAd` VARCHAR(40) NOT NULL DEFAULT '',
  `sbBabaAd` VARCHAR(40) NOT NULL DEFAULT '',
  `sbCinsiyet` VARCHAR(40) NOT NULL DEFAULT '',
  `sbDin` VARCHAR(40) NOT NULL DEFAULT '',
  `sbDurum` VARCHAR(40) NOT NULL DEFAULT '',
  `sbMedeniHal` VARCHAR(40) NOT NULL DEFAULT '',
  `sbOlumTarih` VARCHAR(40) NOT NULL DEFAULT '',
  `sbAileSiraNo` VARCHAR(40) NOT NULL DEFAULT '',
  `sbBireySiraNo` VARCHAR(40) NOT NULL DEFAULT '',
  `sbCiltAd` VARCHAR(40) NOT NULL DEFAULT '',
  `sbCiltKod` VARCHAR(40) NOT NULL DEFAULT '',
  `sbIlAd` VARCHAR(40) NOT NULL DEFAULT '',
  `sbIlKod` VARCHAR(40) NOT NULL DEFAULT '',
  `sbIlceAd` VARCHAR(40) NOT NULL DEFAULT '',
  `sbIlceKod` VARCHAR(40) NOT NULL DEFAULT '',
  `sbCuzdanSeri` VARCHAR(40) NOT NULL DEFAULT '',
  `sbCuzdanNo` VARCHAR(40) NOT NULL DEFAULT '',
  `sbVerildigiIlceAd` VARCHAR(40) NOT NULL DEFAULT '',
  `sbVerildigiIlceKod` VARCHAR(40) NOT NULL DEFAULT '',
  `sbverilmeNeden` VARCHAR(40) NOT NULL DEFAULT '',
  `sbVerilmeTarih` VARCHAR(40) NOT NULL DEFAULT '',
  `sbHata` VARCHAR(40) NOT NULL DEFAULT '',
  `sbadrKoyAdresi_Il` VARCHAR(40) NOT NULL DEFAULT '',
  `sbadrKoyAdresi_IlKodu` VARCHAR(40) NOT NULL DEFAULT '',
  `sbadrKoyAdresi_Ilce` VARCHAR(40) NOT NULL DEFAULT '',
  `sbadrKoyAdresi_IlceKodu` VARCHAR(40) NOT NULL DEFAULT '',
  `sbadrKoyAdresi_IcKapiNo` VARCHAR(40) NOT NULL DEFAULT '',
  `sbadrKoyAdresi_Mahalle` VARCHAR(40) NOT NULL DEFAULT '',
  `sbadrKoyAdresi_MahalleKodu` VARCHAR(40) NOT NULL DEFAULT '',
  `sbadrKoyAdresi_Csbm` VARCHAR(40) NOT NULL DEFAULT '',
  `sbadrKoyAdresi_CsbmKodu` VARCHAR(40) NOT NULL DEFAULT '',
  `sbadrKoyAdresi_DisKapiNo` VARCHAR(40) NOT NULL DEFAULT '',
  `sbadrKoyAdresi_Koy` VARCHAR(40) NOT NULL DEFAULT '',
  `sbadrKoyAdresi_KoyKodu` VARCHAR(40) NOT NULL DEFAULT '',
  `sbadrKoyAdresi_KoyKayitNo` VARCHAR(40) NOT NULL DEFAULT '',
  `sbadrKoyAdresi_Bucak` VARCHAR(40) NOT NULL DEFAULT '',
  `sbadrKoyAdresi_BucakKodu` VARCHAR(40) NOT NULL DEFAULT '',
  `sbBagliDoktorAdi` VARCHAR(50) NOT NULL DEFAULT '',
  `ysDefterSiraNo` VARCHAR(10) NOT NULL DEFAULT '',
  `ysDosyaNo` VARCHAR(10) NOT NULL DEFAULT '',
  `ysTarih` DATE NULL,
  `ysYili` VARCHAR(4) NOT NULL DEFAULT '',
  `ysIptalNedeni` VARCHAR(20) NOT NULL DEFAULT '',
  `ysKarar` VARCHAR(20) NOT NULL DEFAULT '',
  `ysVerilmeDurumu` VARCHAR(20) NOT NULL DEFAULT '',
  `ysVerilisTarihi` DATE NULL,
  `ysYoklamaDurumu` VARCHAR(4) NOT NULL DEFAULT '',
  `ysOrganBagisi` VARCHAR(5) NOT NULL DEFAULT '',
  `ysKarneSeri` VARCHAR(4) NOT NULL DEFAULT '',
  `ysKarneNo` VARCHAR(10) NOT NULL DEFAULT '',
  `ysIkametAdresi` VARCHAR(80) NOT NULL DEFAULT '',
  `ysIptalTarihi` DATE NULL,
  `ysAciklama` VARCHAR(80) NOT NULL DEFAULT '',
  `ysYoklamaTarihi` DATE NULL,
  `ysIptalTarihiGun` DATE NULL,
  `ysRedNedeni` VARCHAR(40) NOT NULL DEFAULT '',
  `ysKararNo` VARCHAR(15) NOT NULL DEFAULT '',
  `ysKacinciDefaVerildigi` VARCHAR(2) NOT NULL DEFAULT '',
  `ysKanGrubu` VARCHAR(10) NOT NULL DEFAULT '',
  `ysIlKodu` VARCHAR(3) NOT NULL DEFAULT '',
  `ysIlceKodu` VARCHAR(2) NOT NULL DEFAULT '',
  `ysKisiKodu` VARCHAR(6) NOT NULL DEFAULT '',
  `id` INT NOT NULL AUTO_INCREMENT,
  PRIMARY KEY (`id`),
  KEY `ix_yesil_kart_tckimlikno` (`sbTCKimlikNo`),
  KEY `ix_yesil_kart_adi_soyadi` (`adi_soyadi`),
  KEY `ix_yesil_kart_sbad` (`sbAd`),
  KEY `ix_yesil_kart_sbsoyad` (`sbSoyad`),
  KEY `ix_yesil_kart_ysdeftersirano` (`ysDefterSiraNo`),
  KEY `ix_yesil_kart_ysdosyano` (`ysDosyaNo`),
  KEY `ix_yesil_kart_yskararno` (`ysKararNo`),
  KEY `ix_yesil_kart_yskarneno` (`ysKarneNo`),
  KEY `ix_yesil_kart_sbdogumyer` (`sbDogumYer`),
  KEY `ix_yesil_kart_ystarih` (`ysTarih`, `ysKarar`, `ysVerilmeDurumu`, `ysIptalNedeni`),
  KEY `ix_yesil_kart_ysverilistarihi` (`ysVerilisTarihi`, `ysKarar`, `ysVerilmeDurumu`, `ysIptalNedeni`),
  KEY `ix_yesil_kart_ysiptaltarihi` (`ysIptalTarihi`, `ysIptalNedeni`)
) ENGINE=InnoDB DEFAULT CHARSET=latin5 COLLATE=latin5_turkish_ci;

CREATE TABLE IF NOT EXISTS `yesil_kart_basvurular` (
  `sbTCKimlikNo` VARCHAR(40) NOT NULL DEFAULT '',
  `ysDefterSiraNo` VARCHAR(10) NOT NULL DEFAULT '',
  `ysDosyaNo` VARCHAR(10) NOT NULL DEFAULT '',
  `ysTarih` DATE NULL,
  `ysYili` VARCHAR(4) NOT NULL DEFAULT '',
  `ysIptalNedeni` VARCHAR(20) NOT NULL DEFAULT '',
  `ysKarar` VARCHAR(20) NOT NULL DEFAULT '',
  `ysVerilmeDurumu` VARCHAR(20) NOT NULL DEFAULT '',
  `ysVerilisTarihi` DATE NULL,
  `ysYoklamaDurumu` VARCHAR(4) NOT NULL DEFAULT '',
  `ysOrganBagisi` VARCHAR(5) NOT NULL DEFAULT '',
  `ysKarneSeri` VARCHAR(4) NOT NULL DEFAULT '',
  `ysKarneNo` VARCHAR(10) NOT NULL DEFAULT '',
  `ysIkametAdresi` VARCHAR(80) NOT NULL DEFAULT '',
  `ysIptalTarihi` DATE NULL,
  `ysAciklama` VARCHAR(80) NOT NULL DEFAULT '',
  `ysYoklamaTarihi` DATE NULL,
  `ysIptalTarihiGun` DATE NULL,
  `ysRedNedeni` VARCHAR(40) NOT NULL DEFAULT '',
  `ysKararNo` VARCHAR(15) NOT NULL DEFAULT '',
  `ysKacinciDefaVerildigi` VARCHAR(2) NOT NULL DEFAULT '',
  `ysKanGrubu` VARCHAR(10) NOT NULL DEFAULT '',
  `ysIlKodu` VARCHAR(3) NOT NULL DEFAULT '',
  `ysIlceKodu` VARCHAR(2) NOT NULL DEFAULT '',
  `ysKisiKodu` VARCHAR(6) NOT NULL DEFAULT '',
  `SiraNo` INT NOT NULL AUTO_INCREMENT,
  PRIMARY KEY (`SiraNo`),
  KEY `ix_yesil_kart_basvurular_tckimlikno` (`sbTCKimlikNo`)
) ENGINE=InnoDB DEFAULT CHARSET=latin5 COLLATE=latin5_turkish_ci;

CREATE TABLE IF NOT EXISTS `opduser` (
  `loginname` VARCHAR(250) NOT NULL,
  `name` VARCHAR(250) NOT NULL DEFAULT '',
  `password` VARCHAR(250) NOT NULL DEFAULT '',
  `accessright` TEXT NOT NULL DEFAULT '',
  `department` VARCHAR(250) NOT NULL DEFAULT '',
  `departmentposition` VARCHAR(250) NOT NULL DEFAULT '',
  `entryposition` VARCHAR(250) NOT NULL DEFAULT '',
  `picture` LONGBLOB NULL,
  `startfullscreen` VARCHAR(1) NOT NULL DEFAULT '',
  `doctorcode` VARCHAR(4) NOT NULL DEFAULT '',
  `drug_access_level` SMALLINT NULL,
  `groupname` VARCHAR(250) NOT NULL DEFAULT '',
  `visible_menu` TEXT NOT NULL DEFAULT '',
  `viewallmenu` VARCHAR(1) NOT NULL DEFAULT '',
  `lab_staff` VARCHAR(1) NOT NULL DEFAULT '',
  `id` INT NOT NULL AUTO_INCREMENT,
  PRIMARY KEY (`id`),
  UNIQUE KEY `ux_opduser_loginname` (`loginname`)
) ENGINE=InnoDB DEFAULT CHARSET=latin5 COLLATE=latin5_turkish_ci;

CREATE TABLE IF NOT EXISTS `sys_var` (
  `sys_name` VARCHAR(250) NOT NULL,
  `sys_value` VARCHAR(250) NOT NULL DEFAULT '',
  `id` INT NOT NULL AUTO_INCREMENT,
  PRIMARY KEY (`id`),
  KEY `ix_sys_var_sys_name` (`sys_name`)
) ENGINE=InnoDB DEFAULT CHARSET=latin5 COLLATE=latin5_turkish_ci;

CREATE TABLE IF NOT EXISTS `bilgiler` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `aciklama` VARCHAR(40) NOT NULL DEFAULT '',
  PRIMARY KEY (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=latin5 COLLATE=latin5_turkish_ci;

-- The change history of the register's rows: one row per insert, change or delete of a register
-- row; alanlar lists the fields of a change (of a delete: the filled fields) as a JSON array of
-- [field, old value, new value]. Written by the triggers on yesil_kart (ChangeHistory.cpp) in
-- the statement that changes the row; the program never changes or deletes these rows.
CREATE TABLE IF NOT EXISTS `degisiklik_gecmisi` (
  `id` BIGINT NOT NULL AUTO_INCREMENT,
  `zaman` DATETIME NOT NULL,
  `kullanici` VARCHAR(250) NOT NULL DEFAULT '',
  `sbTCKimlikNo` VARCHAR(40) NOT NULL DEFAULT '',
  `kayit_id` INT NOT NULL,
  `islem` VARCHAR(10) NOT NULL DEFAULT '',
  `alanlar` TEXT NULL,
  PRIMARY KEY (`id`),
  KEY `ix_degisiklik_gecmisi_tckimlikno` (`sbTCKimlikNo`),
  KEY `ix_degisiklik_gecmisi_kayit_id` (`kayit_id`)
) ENGINE=InnoDB DEFAULT CHARSET=latin5 COLLATE=latin5_turkish_ci;

-- The groups of rows the list import wrote: one row per group, written in the group's own
-- transaction, so that after a broken connection the program can ask whether a group is in the
-- register. The program never changes or deletes these rows.
CREATE TABLE IF NOT EXISTS `aktarim_grubu` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `grup` VARCHAR(40) NOT NULL,
  `dosya` VARCHAR(250) NOT NULL DEFAULT '',
  `ilk_satir` INT NOT NULL DEFAULT 0,
  `son_satir` INT NOT NULL DEFAULT 0,
  `kayit_sayisi` INT NOT NULL DEFAULT 0,
  `ilk_kayit_id` BIGINT NOT NULL DEFAULT 0,
  `zaman` DATETIME NOT NULL,
  `kullanici` VARCHAR(250) NOT NULL DEFAULT '',
  PRIMARY KEY (`id`),
  UNIQUE KEY `ux_aktarim_grubu_grup` (`grup`)
) ENGINE=InnoDB DEFAULT CHARSET=latin5 COLLATE=latin5_turkish_ci;

-- The access log: one row per query of the central identity service (islem 'Sorgu', with the
-- identity number and the answer: 'Bulundu', 'Bulunamadı', 'Hata'), per print of a person's
-- documents ('Yazdırma': the document, the identity number or the listing's filter and its row
-- count), per export ('Dışa Aktarma': file, filter, rows) and per import ('İçe Aktarma': file,
-- rows added). Written by src/data/AccessLog.cpp; the program never changes or deletes its rows.
CREATE TABLE IF NOT EXISTS `erisim_kayitlari` (
  `id` BIGINT NOT NULL AUTO_INCREMENT,
  `zaman` DATETIME NOT NULL,
  `kullanici` VARCHAR(250) NOT NULL DEFAULT '',
  `islem` VARCHAR(20) NOT NULL DEFAULT '',
  `sbTCKimlikNo` VARCHAR(40) NOT NULL DEFAULT '',
  `sonuc` VARCHAR(20) NOT NULL DEFAULT '',
  `belge` VARCHAR(40) NOT NULL DEFAULT '',
  `dosya` VARCHAR(255) NOT NULL DEFAULT '',
  `kosul` TEXT NULL,
  `satir_sayisi` INT NULL,
  PRIMARY KEY (`id`),
  KEY `ix_erisim_kayitlari_zaman` (`zaman`),
  KEY `ix_erisim_kayitlari_tckimlikno` (`sbTCKimlikNo`),
  KEY `ix_erisim_kayitlari_kullanici` (`kullanici`)
) ENGINE=InnoDB DEFAULT CHARSET=latin5 COLLATE=latin5_turkish_ci;

-- Seed rows: one row for every program setting that the program reads or writes, added only
-- when the key has no row yet; one row of bilgiler when it has none.
INSERT INTO `sys_var` (`sys_name`, `sys_value`)
SELECT s.n, s.v FROM (
  SELECT 'kayit_limiti' AS n, '1000' AS v UNION ALL
  SELECT 'kayit_limiti_siralama', 'Artan' UNION ALL
  SELECT 'TANIM_IL_KODU', '' UNION ALL
  SELECT 'TANIM_ILCE_KODU', '' UNION ALL
  SELECT 'TANIM_IL_BILGISI', '' UNION ALL
  SELECT 'TANIM_MEMUR_BILGISI', '' UNION ALL
  SELECT 'TANIM_MEMUR_UNVANI', '' UNION ALL
  SELECT 'TANIM_VERSION_INTEGER', '1' UNION ALL
  SELECT 'TANIM_VERSION_UPDATE_TARIHI', '' UNION ALL
  SELECT 'TANIM_DEFAULT_UPDATE_URL', '' UNION ALL
  SELECT 'TANIM_GUNCELLEME_DOSYASI', '' UNION ALL
  SELECT 'TANIM_INDIRILECEK_EXE_ADI', '' UNION ALL
  SELECT 'TANIM_GUNCELLEME_EXE_DOSYASI', '' UNION ALL
  SELECT 'TANIM_GUNCELLEME_OTOMATIK_YAPILSIN_MI', 'Hayır' UNION ALL
  SELECT 'TANIM_RAPOR_TASARIM_SIFRESI', '45204520'
) AS s
WHERE NOT EXISTS (SELECT 1 FROM `sys_var` v WHERE v.`sys_name` = s.n);

INSERT INTO `bilgiler` (`aciklama`)
SELECT 'KestaneYesilKart' FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM `bilgiler`);

-- The public key that update program files must be signed for (base64); empty until a
-- directorate publishes its own.
INSERT INTO `sys_var` (`sys_name`, `sys_value`)
SELECT 'TANIM_GUNCELLEME_ACIK_ANAHTAR', '' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM `sys_var` v WHERE v.`sys_name` = 'TANIM_GUNCELLEME_ACIK_ANAHTAR');

-- The largest program file, in MB, the online update downloads.
INSERT INTO `sys_var` (`sys_name`, `sys_value`)
SELECT 'TANIM_GUNCELLEME_EN_BUYUK_MB', '512' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM `sys_var` v WHERE v.`sys_name` = 'TANIM_GUNCELLEME_EN_BUYUK_MB');

-- The most rows a list may bring in at once ("Excelden TCKimlik Listesi Al").
INSERT INTO `sys_var` (`sys_name`, `sys_value`)
SELECT 'TANIM_LISTE_SATIR_SINIRI', '200000' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM `sys_var` v WHERE v.`sys_name` = 'TANIM_LISTE_SATIR_SINIRI');
