import { isPartJob, type Service } from './api';
import type { ServiceAccess } from './access';
import { paymentTag, serviceRemaining, serviceTotal, type PaymentTag } from './listModel';

export interface PanelLine {
  id: string;
  kind: 'İşlem' | 'Parça' | '';
  name: string;
  quantity: number;
  unitCents: number | null;
  totalCents: number;
  unitCostCents: number | null;
  lineCostCents: number | null;
  profitCents: number | null;
  costMissing: boolean;
}

export interface PanelRecord {
  id: string;
  plate: string;
  customer: string;
  phone: string | null;
  vehicle: string;
  partJob: boolean;
  partType: string;
  broughtByName: string;
  broughtByPhone: string | null;
  title: string;
  serviceNumber: string;
  status: Service['status'];
  openedAt: string;
  km: number | null;
  lines: PanelLine[];
  laborCents: number;
  partsCents: number;
  totalCents: number;
  vatCents: number;
  vatRatePct: number | null;
  vatStockOnly: boolean;
  costCents: number | null;
  profitCents: number | null;
  costsVisible: boolean;
  paymentStatus: PaymentTag | null;
  paidCents: number | null;
  remainingCents: number | null;
  serviceType: string;
  reason: string;
  note: string;
  customerNote: string;
  cancel: { reason: string; at: string | null } | null;
  quoteId: string | null;
}

const orDash = (t: string | null | undefined) => (t && t.trim() !== '' ? t.trim() : '—');

function toLine(l: Service['items'][number], costsVisible: boolean): PanelLine {
  const part = l.lineKind === 'PART';
  const total = l.lineChargeCents ?? 0;
  const lineCost = part ? (l.partCostCents ?? null) : l.lineKind === 'OPERATION' ? (l.laborCostCents ?? null) : null;
  return {
    id: l.id,
    kind: part ? 'Parça' : l.lineKind === 'OPERATION' ? 'İşlem' : '',
    name: l.title,
    quantity: l.quantity,
    unitCents: l.unitAmountCents,
    totalCents: total,
    unitCostCents: l.unitCostCents ?? null,
    lineCostCents: lineCost,
    profitCents: lineCost === null ? null : total - lineCost,
    costMissing: costsVisible && part && l.offStockCostMissing,
  };
}

export function toPanelRecord(s: Service): PanelRecord {
  const part = isPartJob(s);
  const lines = s.items.map((l) => toLine(l, s.costsVisible));
  const sumOf = (kind: PanelLine['kind']) => lines.filter((l) => l.kind === kind).reduce((n, l) => n + l.totalCents, 0);
  // A discount larger than the labour charge removes the charge, never the operations' prices.
  const extraLabor = Math.max(0, (s.laborChargeCents ?? 0) - (s.laborDiscountCents ?? 0));
  const total = serviceTotal(s);
  const vat = s.vatAmountCents ?? 0;
  return {
    id: s.publicId,
    plate: orDash(part ? s.partType : s.vehicle?.plateNumber),
    customer: (part ? s.customer?.displayName : s.vehicle?.customer?.fullName)?.trim() ?? '',
    phone: part ? null : (s.vehicle?.customer?.phone ?? null),
    vehicle: s.vehicle ? `${s.vehicle.brand} ${s.vehicle.model}`.trim() : '',
    partJob: part,
    partType: orDash(s.partType),
    broughtByName: orDash(s.broughtByName),
    broughtByPhone: s.broughtByPhone ?? null,
    title: s.title,
    serviceNumber: s.serviceNumber,
    status: s.status,
    openedAt: s.startedAt ?? s.serviceEntryAt ?? s.createdAt,
    km: s.currentKm,
    lines,
    laborCents: sumOf('İşlem') + extraLabor,
    partsCents: sumOf('Parça'),
    totalCents: total ?? 0,
    vatCents: vat,
    vatRatePct: s.vatEnabled && s.vatRateBps !== null ? s.vatRateBps / 100 : null,
    vatStockOnly: !s.vatEnabled && vat > 0,
    costCents: s.totalCostCents ?? null,
    profitCents: s.estimatedProfitCents ?? null,
    costsVisible: s.costsVisible,
    paymentStatus: paymentTag(s),
    paidCents: s.paidAmountCents,
    remainingCents: s.status === 'CANCELLED' ? null : serviceRemaining(s, total),
    serviceType: s.serviceType?.trim() || s.title,
    reason: orDash(s.description),
    note: s.internalNote ?? '',
    customerNote: s.customerNote ?? '',
    cancel: s.status === 'CANCELLED' ? { reason: orDash(s.cancelReason), at: s.cancelledAt } : null,
    quoteId: s.quoteId,
  };
}

export function photosOf(s: Service, kind: 'BEFORE_SERVICE' | 'AFTER_SERVICE') {
  return s.attachments.filter((a) => a.kind === kind);
}

// ---- actions -------------------------------------------------------------------------------

export type PanelAction =
  | 'complete'
  | 'addPayment'
  | 'pdf'
  | 'savePdf'
  | 'whatsapp'
  | 'edit'
  | 'amounts'
  | 'notes'
  | 'viewQuote'
  | 'addQuote'
  | 'reminder'
  | 'openInServices'
  | 'cancel'
  | 'delete';

export interface ActionState {
  action: PanelAction;
  label: string;
  disabledHint: string | null;
}

export interface ActionContext {
  access: ServiceAccess;
  /** Writes and the host exist (not demo mode). */
  canWrite: boolean;
  phoneOk: boolean;
  /** Where the search for the linked quote stands (among the vehicle's quotes). */
  linkedQuote: 'found' | 'missing' | 'loading';
  amountsBlocked: boolean;
  inHome: boolean;
}

const LABELS: Record<PanelAction, string> = {
  complete: 'Servisi Tamamla',
  addPayment: 'Tahsilat Ekle',
  pdf: 'PDF',
  savePdf: "PDF'yi Kaydet",
  whatsapp: 'WhatsApp',
  edit: 'Servisi Düzenle',
  amounts: 'Tutarları Düzenle',
  notes: 'Notları Düzenle',
  viewQuote: 'Teklifi Görüntüle',
  addQuote: 'Teklif Ekle',
  reminder: 'Hatırlatma Ekle',
  openInServices: 'Servisler sayfasında aç',
  cancel: 'Servisi İptal Et',
  delete: 'Servisi Sil',
};

const QUOTE_HINT = { found: null, missing: 'Bağlı teklif bulunamadı.', loading: 'Bağlı teklif aranıyor…' } as const;

const act = (action: PanelAction, disabledHint: string | null = null): ActionState => ({
  action,
  label: LABELS[action],
  disabledHint,
});

/** The foot buttons and the "Diğer" menu for a record in its state. A cancelled record has none. */
export function panelActions(
  s: Pick<Service, 'status' | 'quoteId'> & { partJob: boolean; remainingCents: number | null },
  c: ActionContext,
): { foot: ActionState[]; menu: ActionState[] } {
  if (s.status === 'CANCELLED') return { foot: [], menu: [] };
  const a = c.access;
  const w = c.canWrite;
  const foot: ActionState[] = [];
  const menu: ActionState[] = [];
  const open = s.status === 'IN_PROGRESS';
  if (open) {
    if (a.edit && w) foot.push(act('complete'));
    if (a.payments && w) foot.push(act('addPayment'));
    if (a.edit && w) {
      menu.push(act('edit'));
      menu.push(act('amounts', c.amountsBlocked ? 'Bu servisin tutarları burada düzenlenemez; nedeni panelde yazıyor.' : null));
      menu.push(act('notes'));
    }
    if (s.quoteId) menu.push(act('viewQuote', QUOTE_HINT[c.linkedQuote]));
    else if (a.quote && w) menu.push(act('addQuote'));
  } else {
    const pdfAllowed = a.edit && !s.partJob && w;
    if ((s.remainingCents ?? 0) > 0 && a.payments && w) {
      foot.push(act('addPayment'));
      if (pdfAllowed) foot.push(act('pdf'));
    } else {
      if (pdfAllowed) foot.push(act('savePdf'));
      if (c.phoneOk && w) foot.push(act('whatsapp'));
    }
    if (a.edit && w) menu.push(act('notes'));
    if (a.reminder && w && !s.partJob) menu.push(act('reminder'));
  }
  if (c.phoneOk && w) menu.push(act('whatsapp'));
  if (c.inHome) menu.push(act('openInServices'));
  if (open && a.cancel && w) menu.push(act('cancel'));
  if (!open && a.delete && w) menu.push(act('delete'));
  return { foot, menu };
}
