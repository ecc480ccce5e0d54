export type SettingsPageId = 'shop' | 'rules' | 'export' | 'import' | 'notif' | 'upd' | 'help' | 'terms' | 'kvkk' | 'acc';

export const SETTINGS_PAGES: readonly { id: SettingsPageId; group: string; label: string; ownerOnly: boolean }[] = [
  { id: 'shop', group: 'İşletme', label: 'İşletme Bilgileri', ownerOnly: true },
  { id: 'rules', group: 'İşletme', label: 'İşletme kuralları', ownerOnly: true },
  { id: 'export', group: 'İşletme', label: 'Verilerinizi indirin', ownerOnly: true },
  { id: 'import', group: 'İşletme', label: 'Geçmiş verilerinizi aktarın', ownerOnly: true },
  { id: 'notif', group: 'Uygulama', label: 'Bildirimler', ownerOnly: true },
  { id: 'upd', group: 'Uygulama', label: 'Güncellemeler', ownerOnly: false },
  { id: 'help', group: 'Uygulama', label: 'Destek', ownerOnly: false },
  { id: 'terms', group: 'Yasal', label: 'Kullanım Şartları', ownerOnly: false },
  { id: 'kvkk', group: 'Yasal', label: 'Gizlilik / KVKK', ownerOnly: false },
  { id: 'acc', group: 'Hesap', label: 'Hesabım', ownerOnly: false },
];

/** Anyone but the shop owner asking for an owner's page gets the account page. */
export function pageFor(id: SettingsPageId, owner: boolean): SettingsPageId {
  const page = SETTINGS_PAGES.find((p) => p.id === id);
  return page && (!page.ownerOnly || owner) ? id : 'acc';
}
