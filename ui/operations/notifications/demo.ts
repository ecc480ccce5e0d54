// The sample workshop's notifications, shown outside the program. Every value is invented.

export interface DemoNotification {
  id: string;
  title: string;
  body: string;
  kind: 'SERVICE' | 'QUOTE' | 'PAYMENT' | 'MAINTENANCE';
  isRead: boolean;
  occurredAt: string;
}

export const DEMO_NOTIFICATIONS: readonly DemoNotification[] = [
  { id: 'demo-not-1', title: 'Teklif onaylandı', body: 'TEK-20261103-DEMO-000002 müşteri tarafından onaylandı.', kind: 'QUOTE', isRead: false, occurredAt: '2026-11-03T08:50:00Z' },
  { id: 'demo-not-2', title: 'Tahsilat alındı', body: 'SRV-20261103-DEMO-000004 için 1.850,00₺ tahsil edildi.', kind: 'PAYMENT', isRead: false, occurredAt: '2026-11-03T07:10:00Z' },
  { id: 'demo-not-3', title: 'Bakım zamanı yaklaşıyor', body: '16 EG 2045 plakalı aracın bakımına 7 gün kaldı.', kind: 'MAINTENANCE', isRead: false, occurredAt: '2026-11-02T15:00:00Z' },
  { id: 'demo-not-4', title: 'Servis açıldı', body: 'SRV-20261103-DEMO-000003 servise alındı.', kind: 'SERVICE', isRead: true, occurredAt: '2026-11-03T09:05:00Z' },
];

export function demoUnreadCount(): number {
  return DEMO_NOTIFICATIONS.filter((n) => !n.isRead).length;
}
