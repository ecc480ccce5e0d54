import { asKurus, type Kurus } from '../format/money';

// The sample workshop shown when the page runs outside the program. Every value is invented.

export const DEMO_SHOP = {
  name: 'Kuzey Oto Servis',
  province: 'İstanbul',
  district: 'Kağıthane',
  phone: '+902120001100',
  collectedTodayCents: asKurus(185_000) as Kurus,
};

export interface DemoCustomer {
  publicId: string;
  name: string;
  phone: string | null;
  kind: 'INDIVIDUAL' | 'CORPORATE';
}

export const DEMO_CUSTOMERS: readonly DemoCustomer[] = [
  { publicId: 'demo-cus-1', name: 'Ayşe Yıldırım', phone: '+905320001101', kind: 'INDIVIDUAL' },
  { publicId: 'demo-cus-2', name: 'Mehmet Öztürk', phone: '+905330002202', kind: 'INDIVIDUAL' },
  { publicId: 'demo-cus-3', name: 'Şahin Lojistik A.Ş.', phone: '+902160003303', kind: 'CORPORATE' },
  { publicId: 'demo-cus-4', name: 'Zeynep Çelik', phone: '+905420004404', kind: 'INDIVIDUAL' },
  { publicId: 'demo-cus-5', name: 'İbrahim Güneş', phone: '+905050005505', kind: 'INDIVIDUAL' },
  { publicId: 'demo-cus-6', name: 'Ilgaz Turizm Ltd. Şti.', phone: null, kind: 'CORPORATE' },
];

export interface DemoVehicle {
  publicId: string;
  plate: string;
  brand: string;
  model: string;
  year: number;
  customerId: string;
}

export const DEMO_VEHICLES: readonly DemoVehicle[] = [
  { publicId: 'demo-veh-1', plate: '34ABC123', brand: 'Renault', model: 'Clio', year: 2019, customerId: 'demo-cus-1' },
  { publicId: 'demo-veh-2', plate: '06KL4521', brand: 'Fiat', model: 'Egea', year: 2021, customerId: 'demo-cus-2' },
  { publicId: 'demo-veh-3', plate: '34SL908', brand: 'Ford', model: 'Transit', year: 2018, customerId: 'demo-cus-3' },
  { publicId: 'demo-veh-4', plate: '35ZC77', brand: 'Toyota', model: 'Corolla', year: 2020, customerId: 'demo-cus-4' },
  { publicId: 'demo-veh-5', plate: '16EG2045', brand: 'Volkswagen', model: 'Passat', year: 2017, customerId: 'demo-cus-5' },
  { publicId: 'demo-veh-6', plate: '34TUR61', brand: 'Mercedes-Benz', model: 'Sprinter', year: 2022, customerId: 'demo-cus-6' },
];

export interface DemoService {
  publicId: string;
  number: string;
  vehicleId: string;
  title: string;
  status: 'IN_PROGRESS' | 'COMPLETED' | 'CANCELLED';
  totalCents: Kurus;
  paidCents: Kurus;
  openedAt: string;
}

const k = (n: number) => asKurus(n) as Kurus;

export const DEMO_SERVICES: readonly DemoService[] = [
  { publicId: 'demo-srv-1', number: 'SRV-20261103-DEMO-000001', vehicleId: 'demo-veh-1', title: 'Periyodik bakım', status: 'IN_PROGRESS', totalCents: k(420_000), paidCents: k(0), openedAt: '2026-11-03T07:40:00Z' },
  { publicId: 'demo-srv-2', number: 'SRV-20261103-DEMO-000002', vehicleId: 'demo-veh-2', title: 'Ön fren balatası değişimi', status: 'IN_PROGRESS', totalCents: k(265_000), paidCents: k(100_000), openedAt: '2026-11-03T08:15:00Z' },
  { publicId: 'demo-srv-3', number: 'SRV-20261103-DEMO-000003', vehicleId: 'demo-veh-3', title: 'Debriyaj seti', status: 'IN_PROGRESS', totalCents: k(1_180_000), paidCents: k(0), openedAt: '2026-11-03T09:05:00Z' },
  { publicId: 'demo-srv-4', number: 'SRV-20261103-DEMO-000004', vehicleId: 'demo-veh-4', title: 'Klima gazı dolumu', status: 'COMPLETED', totalCents: k(185_000), paidCents: k(185_000), openedAt: '2026-11-02T12:30:00Z' },
  { publicId: 'demo-srv-5', number: 'SRV-20261101-DEMO-000005', vehicleId: 'demo-veh-5', title: 'Triger seti değişimi', status: 'COMPLETED', totalCents: k(960_000), paidCents: k(500_000), openedAt: '2026-11-01T06:50:00Z' },
  { publicId: 'demo-srv-6', number: 'SRV-20261031-DEMO-000006', vehicleId: 'demo-veh-6', title: 'Ön düzen kontrolü', status: 'CANCELLED', totalCents: k(0), paidCents: k(0), openedAt: '2026-10-31T10:20:00Z' },
  { publicId: 'demo-srv-7', number: 'SRV-20261028-DEMO-000007', vehicleId: 'demo-veh-4', title: 'Akü değişimi', status: 'COMPLETED', totalCents: k(320_000), paidCents: k(320_000), openedAt: '2026-10-28T13:10:00Z' },
];

export interface DemoQuote {
  publicId: string;
  number: string;
  vehicleId: string;
  status: 'WAITING' | 'APPROVED' | 'REJECTED' | 'SERVICE_STARTED';
  totalCents: Kurus;
}

export const DEMO_QUOTES: readonly DemoQuote[] = [
  { publicId: 'demo-quo-1', number: 'TEK-20261103-DEMO-000001', vehicleId: 'demo-veh-5', status: 'WAITING', totalCents: k(940_000) },
  { publicId: 'demo-quo-2', number: 'TEK-20261103-DEMO-000002', vehicleId: 'demo-veh-6', status: 'APPROVED', totalCents: k(1_520_000) },
  { publicId: 'demo-quo-3', number: 'TEK-20261103-DEMO-000003', vehicleId: 'demo-veh-2', status: 'REJECTED', totalCents: k(310_000) },
  { publicId: 'demo-quo-4', number: 'TEK-20261103-DEMO-000004', vehicleId: 'demo-veh-1', status: 'SERVICE_STARTED', totalCents: k(420_000) },
];

export const DEMO_RECEIVABLES: readonly { customerId: string; serviceId: string; remainingCents: Kurus }[] = [
  { customerId: 'demo-cus-2', serviceId: 'demo-srv-2', remainingCents: k(165_000) },
  { customerId: 'demo-cus-3', serviceId: 'demo-srv-3', remainingCents: k(1_180_000) },
  { customerId: 'demo-cus-1', serviceId: 'demo-srv-1', remainingCents: k(420_000) },
];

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

export function demoCustomer(id: string): DemoCustomer | undefined {
  return DEMO_CUSTOMERS.find((c) => c.publicId === id);
}

export function demoVehicle(id: string): DemoVehicle | undefined {
  return DEMO_VEHICLES.find((v) => v.publicId === id);
}
