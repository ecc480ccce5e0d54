export type SettingsPageId = 'shop' | 'rules' | 'export' | 'import' | 'notif' | 'upd' | 'help' | 'terms' | 'kvkk' | 'acc';

export const SETTINGS_PAGES: readonly { id: SettingsPageId; group: string; label: string }[] = [
  { id: 'shop', group: 'İşletme', label: 'İşletme Bilgileri' },
  { id: 'rules', group: 'İşletme', label: 'İşletme kuralları' },
  { id: 'export', group: 'İşletme', label: 'Verilerinizi indirin' },
  { id: 'import', group: 'İşletme', label: 'Geçmiş verilerinizi aktarın' },
  { id: 'notif', group: 'Uygulama', label: 'Bildirimler' },
  { id: 'upd', group: 'Uygulama', label: 'Güncellemeler' },
  { id: 'help', group: 'Uygulama', label: 'Destek' },
  { id: 'terms', group: 'Yasal', label: 'Kullanım Şartları' },
  { id: 'kvkk', group: 'Yasal', label: 'Gizlilik / KVKK' },
  { id: 'acc', group: 'Hesap', label: 'Hesabım' },
];
