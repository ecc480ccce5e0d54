import { kurus, type Kurus } from '../../foundation/format/money';
import { demoCustomer } from '../../records/customers/demo';
import { demoVehicle } from '../../records/vehicles/demo';
import type { Service } from './api';

// The sample workshop's visits, and the same visits as the service would answer them, so demo
// mode draws the same screen as a signed-in shop. Every value is invented.

const k = (n: number) => kurus(n);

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


export const DEMO_SERVICES: readonly DemoService[] = [
  { publicId: 'demo-srv-1', number: 'SRV-20261103-DEMO-000001', vehicleId: 'demo-veh-1', title: 'Periyodik bakım', status: 'IN_PROGRESS', totalCents: k(420_000), paidCents: k(0), openedAt: '2026-11-03T07:40:00Z' },
  { publicId: 'demo-srv-2', number: 'SRV-20261103-DEMO-000002', vehicleId: 'demo-veh-2', title: 'Ön fren balatası değişimi', status: 'IN_PROGRESS', totalCents: k(265_000), paidCents: k(100_000), openedAt: '2026-11-03T08:15:00Z' },
  { publicId: 'demo-srv-3', number: 'SRV-20261103-DEMO-000003', vehicleId: 'demo-veh-3', title: 'Debriyaj seti', status: 'IN_PROGRESS', totalCents: k(1_180_000), paidCents: k(0), openedAt: '2026-11-03T09:05:00Z' },
  { publicId: 'demo-srv-4', number: 'SRV-20261103-DEMO-000004', vehicleId: 'demo-veh-4', title: 'Klima gazı dolumu', status: 'COMPLETED', totalCents: k(185_000), paidCents: k(185_000), openedAt: '2026-11-02T12:30:00Z' },
  { publicId: 'demo-srv-5', number: 'SRV-20261101-DEMO-000005', vehicleId: 'demo-veh-5', title: 'Triger seti değişimi', status: 'COMPLETED', totalCents: k(960_000), paidCents: k(500_000), openedAt: '2026-11-01T06:50:00Z' },
  { publicId: 'demo-srv-6', number: 'SRV-20261031-DEMO-000006', vehicleId: 'demo-veh-6', title: 'Ön düzen kontrolü', status: 'CANCELLED', totalCents: k(0), paidCents: k(0), openedAt: '2026-10-31T10:20:00Z' },
  { publicId: 'demo-srv-7', number: 'SRV-20261028-DEMO-000007', vehicleId: 'demo-veh-4', title: 'Akü değişimi', status: 'COMPLETED', totalCents: k(320_000), paidCents: k(320_000), openedAt: '2026-10-28T13:10:00Z' },
];

type Line = [kind: 'OPERATION' | 'PART', title: string, quantity: number, unitCents: number, costCents: number | null];

interface Extra {
  km: number;
  type: string;
  reason: string | null;
  note: string | null;
  customerNote: string | null;
  lines: Line[];
  labor?: [charge: number, discount: number];
  vatStockCents?: number;
  cancel?: string;
  photos: number;
}

const EXTRA: Record<string, Extra> = {
  'demo-srv-1': {
    km: 84_250,
    type: 'Periyodik Bakım',
    reason: '90.000 km bakımı; ön taraftan tıkırtı geliyor.',
    note: 'Müşteri öğleden sonra arayacak.',
    customerNote: null,
    lines: [
      ['OPERATION', 'Periyodik bakım işçiliği', 1, 120_000, null],
      ['PART', 'Motor yağı 5W-30', 4, 45_000, 32_000],
      ['PART', 'Yağ filtresi', 1, 60_000, 38_000],
      ['PART', 'Hava filtresi', 1, 60_000, null],
    ],
    photos: 3,
  },
  'demo-srv-2': {
    km: 41_900,
    type: 'Fren Kontrolü',
    reason: 'Frenlemede ses var.',
    note: null,
    customerNote: 'Arka balatalar da 5.000 km içinde değişmeli.',
    lines: [
      ['OPERATION', 'Fren balatası değişim işçiliği', 1, 75_000, null],
      ['PART', 'Ön fren balatası takımı', 1, 190_000, 120_000],
    ],
    photos: 2,
  },
  'demo-srv-3': {
    km: 212_400,
    type: 'Arıza Tespiti',
    reason: 'Debriyaj kaçırıyor, vites geçişleri sert.',
    note: 'Volan kontrol edilecek.',
    customerNote: null,
    lines: [
      ['OPERATION', 'Debriyaj sökme takma', 1, 350_000, null],
      ['PART', 'Debriyaj seti', 1, 830_000, 610_000],
    ],
    photos: 4,
  },
  'demo-srv-4': {
    km: 58_300,
    type: 'Diğer',
    reason: 'Klima serin üflemiyor.',
    note: null,
    customerNote: 'Klima gazı dolduruldu, sızıntı testi temiz.',
    lines: [
      ['OPERATION', 'Klima gazı dolumu', 1, 150_000, null],
      ['PART', 'Klima gazı R134a', 1, 35_000, 21_000],
    ],
    vatStockCents: 5_833,
    photos: 2,
  },
  'demo-srv-5': {
    km: 163_050,
    type: 'Periyodik Bakım',
    reason: 'Triger zamanı geldi.',
    note: 'Kalan tutar ay sonunda ödenecek.',
    customerNote: 'Bir sonraki triger değişimi 120.000 km sonra.',
    lines: [
      ['OPERATION', 'Triger değişim işçiliği', 1, 300_000, null],
      ['PART', 'Triger seti', 1, 560_000, 402_000],
      ['PART', 'Devirdaim pompası', 1, 100_000, null],
    ],
    labor: [50_000, 50_000],
    photos: 3,
  },
  'demo-srv-6': {
    km: 96_700,
    type: 'Lastik İşlemi',
    reason: 'Direksiyon sağa çekiyor.',
    note: null,
    customerNote: null,
    lines: [],
    cancel: 'Araç servise gelmedi',
    photos: 1,
  },
  'demo-srv-7': {
    km: 52_900,
    type: 'Elektrik',
    reason: 'Sabah marş basmıyor.',
    note: null,
    customerNote: null,
    lines: [
      ['OPERATION', 'Akü testi', 1, 20_000, null],
      ['PART', 'Akü 60 Ah', 1, 300_000, 215_000],
    ],
    photos: 1,
  },
};

const EMPTY_EXTRA: Extra = { km: 0, type: '', reason: null, note: null, customerNote: null, lines: [], photos: 0 };

function plusMinutes(iso: string, minutes: number): string {
  return new Date(Date.parse(iso) + minutes * 60_000).toISOString();
}

function toService(d: DemoService): Service {
  const x = EXTRA[d.publicId] ?? EMPTY_EXTRA;
  const v = demoVehicle(d.vehicleId);
  const c = v ? demoCustomer(v.customerId) : undefined;
  const cancelled = d.status === 'CANCELLED';
  const costKnown = x.lines.every((l) => l[0] === 'OPERATION' || l[4] !== null);
  const cost = x.lines.reduce((n, l) => n + (l[4] ?? 0) * l[2], 0);
  const remaining = Math.max(0, d.totalCents - d.paidCents);
  return {
    applyQuoteCommercialClientRequestId: null,
    assignedUserId: null,
    assignees: [],
    attachments: Array.from({ length: x.photos }, (_, i) => ({
      createdAt: d.openedAt,
      fileName: `giris-${i + 1}.jpg`,
      id: `${d.publicId}-ph-${i + 1}`,
      kind: 'BEFORE_SERVICE',
      mimeType: 'image/jpeg',
      serviceRecordId: d.publicId,
      sizeBytes: 840_000 + i * 61_000,
      updatedAt: d.openedAt,
      vehicleId: d.vehicleId,
    })),
    canEdit: d.status === 'IN_PROGRESS',
    cancelReason: cancelled ? (x.cancel ?? null) : null,
    cancelledAt: cancelled ? plusMinutes(d.openedAt, 95) : null,
    clientRequestId: null,
    commercialEditLock: d.paidCents > 0 ? 'discount' : 'full',
    completedAt: d.status === 'COMPLETED' ? plusMinutes(d.openedAt, 240) : null,
    completionClientRequestId: null,
    completionEditPolicy: 'SAME_DAY',
    contentLastChangedAt: d.openedAt,
    costsVisible: true,
    createdAt: d.openedAt,
    currentKm: x.km,
    customerNote: x.customerNote,
    deletedAt: null,
    deletedByUserId: null,
    description: x.reason,
    editableUntil: null,
    estimatedProfitCents: cancelled || !costKnown ? null : d.totalCents - cost,
    exitDraftClientRequestId: null,
    finalTotalCents: d.totalCents,
    id: d.publicId,
    importRequestId: null,
    importRunId: null,
    importedAt: null,
    internalNote: x.note,
    items: x.lines.map(([kind, title, quantity, unit, unitCost], i) => ({
      catalogProduct: null,
      catalogProductId: null,
      createdAt: d.openedAt,
      id: `${d.publicId}-ln-${i + 1}`,
      ...(kind === 'PART' ? { partCostCents: unitCost === null ? null : unitCost * quantity } : { laborCostCents: null }),
      lineChargeCents: unit * quantity,
      lineKind: kind,
      offStock: kind === 'PART',
      offStockCostMissing: kind === 'PART' && unitCost === null,
      offStockPackCount: null,
      operationCost: false,
      operationCostMissing: false,
      packageQuantity: null,
      partSource: kind === 'PART' ? 'MANUAL' : null,
      // Prices without VAT and line ids in the service's short form, so the sample lines can
      // be edited and completed from the desktop like a real shop's.
      priceIncludesVat: false,
      publicId: `${d.publicId.replace('demo-srv-', 'dln')}-${i + 1}`,
      quantity,
      salePriceCents: unit,
      serviceRecordId: d.publicId,
      shopId: 'demo-shop',
      sourceQuoteItemPublicId: null,
      stockCard: null,
      stockCardId: null,
      stockQuantity: null,
      title,
      unit: kind === 'PART' ? 'PIECE' : null,
      unitAmountCents: unit,
      ...(unitCost === null ? {} : { unitCostCents: unitCost }),
      ...(kind === 'PART' && unitCost !== null ? { offStockUnitCostCents: unitCost } : {}),
      updatedAt: d.openedAt,
      vatRateBps: null,
    })),
    laborChargeCents: x.labor?.[0] ?? 0,
    laborDiscountAppliedAt: x.labor ? d.openedAt : null,
    laborDiscountCents: x.labor?.[1] ?? null,
    laborDiscountNote: null,
    legacyRef: null,
    linkedMaintenancePeriod: null,
    lockInfoVisible: false,
    lockInfoVisibleUntil: null,
    lockedReason: null,
    nextServiceDate: null,
    nextServiceKm: null,
    ownerHistoryVisibility: 'VISIBLE',
    paidAmountCents: d.paidCents,
    paymentStatus: d.paidCents === 0 ? 'PAYMENT_WAITING' : d.paidCents < d.totalCents ? 'PARTIAL_PAYMENT' : 'PAID',
    publicId: d.publicId,
    quoteApprovedSnapshot: null,
    quoteId: null,
    quoteLinkKind: null,
    quoteLinkedAt: null,
    remainingAmountCents: cancelled ? 0 : remaining,
    serviceCategory: null,
    serviceDate: null,
    serviceDatePrecision: 'DATETIME',
    serviceEntryAt: d.openedAt,
    serviceExitAt: null,
    serviceMonth: null,
    serviceNumber: d.number,
    serviceType: x.type || null,
    serviceYear: null,
    source: 'APP',
    startedAt: d.openedAt,
    status: d.status,
    title: d.title,
    totalCostCents: cancelled ? null : cost,
    totalPriceCents: d.totalCents,
    updatedAt: plusMinutes(d.openedAt, 30),
    vatAmountCents: x.vatStockCents ?? 0,
    vatEnabled: false,
    vatLockedByPayment: false,
    vatRateBps: null,
    vehicle: v
      ? {
          brand: v.brand,
          brandLogoUrl: null,
          customer: c ? { fullName: c.name, id: c.publicId, phone: c.phone, publicId: c.publicId } : null,
          id: v.publicId,
          model: v.model,
          plateNumber: v.plate,
          publicId: v.publicId,
        }
      : null,
    vehicleId: d.vehicleId,
    vehiclePublicId: d.vehicleId,
    recordKind: 'VEHICLE_SERVICE',
  };
}

export const DEMO_SERVICE_RECORDS: readonly Service[] = DEMO_SERVICES.map(toService);

export function demoServiceRecord(id: string): Service | undefined {
  return DEMO_SERVICE_RECORDS.find((s) => s.publicId === id);
}
