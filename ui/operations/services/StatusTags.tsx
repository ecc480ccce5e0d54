import type { Service } from './api';
import type { PaymentTag } from './listModel';

const STATUS: Record<Service['status'], [string, string]> = {
  IN_PROGRESS: ['Devam Ediyor', 'tag-open'],
  COMPLETED: ['Tamamlandı', 'tag-done'],
  CANCELLED: ['İptal', 'tag-cancelled'],
};

const PAYMENT: Record<PaymentTag, [string, string]> = {
  PAYMENT_WAITING: ['Ödeme bekleniyor', 'tag-waiting'],
  PARTIAL_PAYMENT: ['Kısmi ödeme', 'tag-partial'],
  PAID: ['Ödendi', 'tag-paid'],
};

export function StatusTag({ status }: { status: Service['status'] }) {
  const [label, tone] = STATUS[status];
  return <span className={`svc-tag ${tone}`}>{label}</span>;
}

export function PaymentTagView({ tag }: { tag: PaymentTag | null }) {
  if (!tag) return <span className="svc-muted">—</span>;
  const [label, tone] = PAYMENT[tag];
  return <span className={`svc-tag ${tone}`}>{label}</span>;
}
