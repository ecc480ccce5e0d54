// The legal texts shown in the program, as the operator publishes them in the mobile
// application and the installer.
export const TERMS_HEADING = 'Kullanım Şartları';

export const LEGAL_TEXT = `Kullanım Şartları
1 Ocak 2026
1.2
1. Taraflar ve kapsam
Bu şartlar, Velmora Kavento uygulamasını kullanan işletme ile hizmeti sunan şirket arasındaki ilişkiyi düzenler.
2. Hesap ve güvenlik
Hesabınıza telefonunuza gelen doğrulama koduyla girilir. Kodunuzu kimseyle paylaşmayın; hesabınızdan yapılan işlemlerden siz sorumlusunuz.
3. Veriler
İşletmenize ait kayıtlar size aittir. Verilerinizi Ayarlar › Verilerinizi indirin sayfasından dilediğiniz zaman indirebilirsiniz.
4. Hizmetin sürekliliği
Hizmet bakım ve güncelleme süreleri dışında kesintisiz sunulmaya çalışılır; planlı bakımlar önceden duyurulur.
5. Değişiklikler
Şartlarda yapılan değişiklikler uygulama içinde duyurulur ve duyurudan sonra geçerli olur.
KVKK Aydınlatma Metni
1 Ocak 2026
1.1
1. Veri sorumlusu
Kişisel verileriniz, 6698 sayılı Kişisel Verilerin Korunması Kanunu uyarınca veri sorumlusu sıfatıyla işlenir.
2. İşlenen veriler
Ad soyad, telefon numarası, e-posta adresi, işletme bilgileri ile müşteri, araç ve servis kayıtları işlenir.
3. İşleme amaçları
Veriler hizmetin sunulması, hesabın güvenliği, yasal yükümlülüklerin yerine getirilmesi ve destek taleplerinin yanıtlanması amacıyla işlenir.
4. Haklarınız
Kanunun 11. maddesi uyarınca verilerinize erişme, düzeltilmesini ve silinmesini isteme haklarına sahipsiniz. Başvurularınızı Destek sayfasındaki adreslerden iletebilirsiniz.`;

export const SUPPORT_EMAIL = 'destek@velmora.com.tr';
// The same desk the host's support chat opens.
export const SUPPORT_PHONE = '+90 532 000 11 99';
