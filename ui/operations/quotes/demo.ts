import { asKurus, type Kurus } from '../../foundation/format/money';

// The sample workshop's quotes, shown outside the program. Every value is invented.

const k = (n: number) => asKurus(n) as Kurus;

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
