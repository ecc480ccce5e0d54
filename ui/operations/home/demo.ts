import { kurus, type Kurus } from '../../foundation/format/money';

// The sample workshop at a glance, shown outside the program. Every value is invented.

const k = (n: number) => kurus(n);

export const DEMO_SHOP = {
  name: 'Kuzey Oto Servis',
  province: 'İstanbul',
  district: 'Kağıthane',
  phone: '+902120001100',
  collectedTodayCents: k(185_000),
};

export const DEMO_RECEIVABLES: readonly { customerId: string; serviceId: string; remainingCents: Kurus }[] = [
  { customerId: 'demo-cus-2', serviceId: 'demo-srv-2', remainingCents: k(165_000) },
  { customerId: 'demo-cus-3', serviceId: 'demo-srv-3', remainingCents: k(1_180_000) },
  { customerId: 'demo-cus-1', serviceId: 'demo-srv-1', remainingCents: k(420_000) },
];
