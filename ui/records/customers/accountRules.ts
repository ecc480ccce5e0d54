import type { Problem } from '../../foundation/api/problem';
import { composeWriteMessage, isNoAnswer } from '../../foundation/api/outcome';
import { formatMoney, kurus, moneyInputText, parseMoneyInput } from '../../foundation/format/money';
import { COLLECTION_CEILING, type AccountEntry, type AccountPage, type OpenJob, type PaymentMethod } from './account';

export const METHOD_LABELS: Record<PaymentMethod, string> = { CASH: 'Nakit', CARD: 'Kredi Kartı', TRANSFER: 'IBAN' };

export function methodLabel(method: string): string {
  return Object.hasOwn(METHOD_LABELS, method) ? METHOD_LABELS[method as PaymentMethod] : 'Tahsilat';
}

export const money = (c: number) => formatMoney(kurus(c));

// ---- rows of the account list ----------------------------------------------------------------

export interface JobRow {
  kind: 'job';
  id: string;
  title: string;
  partJob: boolean;
  serviceNumber: string;
  date: string | null;
  inProgress: boolean;
  total: number;
  paid: number;
  remaining: number;
}

export interface CollectionRow {
  kind: 'collection';
  id: string;
  date: string;
  method: string;
  amount: number;
  note: string | null;
  reversed: boolean;
  allocations: { id: string; jobId: string; serviceNumber: string; amount: number; released: boolean }[];
  credit: number;
}

export function entryRow(e: AccountEntry): JobRow | CollectionRow {
  if (e.type === 'JOB') {
    const j = e.job;
    const title = j.vehicle?.plateNumber || j.partType || '—';
    return {
      kind: 'job',
      id: j.publicId,
      title,
      partJob: j.vehicle === null,
      serviceNumber: j.serviceNumber,
      date: j.completedAt ?? j.startedAt,
      inProgress: j.status === 'IN_PROGRESS',
      total: j.totalPriceCents,
      paid: j.paidAmountCents,
      remaining: j.remainingCents,
    };
  }
  const c = e.collection;
  const reversed = c.reversedAt !== null;
  const live = c.allocations.filter((a) => a.releasedAt === null).reduce((s, a) => s + a.amountCents, 0);
  return {
    kind: 'collection',
    id: c.publicId,
    date: c.receivedAt,
    method: c.paymentMethod,
    amount: c.amountCents,
    note: c.note,
    reversed,
    allocations: c.allocations.map((a) => ({ id: a.publicId, jobId: a.serviceRecordPublicId, serviceNumber: a.serviceNumber, amount: a.amountCents, released: a.releasedAt !== null })),
    credit: reversed ? 0 : Math.max(0, c.amountCents - live),
  };
}

/** Pages joined in server order; an entry already shown on an earlier page is skipped. */
export function joinPages(pages: AccountPage[]): { summary: AccountPage['summary'] | null; rows: (JobRow | CollectionRow)[]; nextCursor: string | null } {
  const seen = new Set<string>();
  const rows: (JobRow | CollectionRow)[] = [];
  for (const p of pages)
    for (const e of p.entries) {
      const row = entryRow(e);
      const k = `${row.kind}:${row.id}`;
      if (seen.has(k)) continue;
      seen.add(k);
      rows.push(row);
    }
  const last = pages[pages.length - 1];
  return { summary: last?.summary ?? null, rows, nextCursor: last?.nextCursor ?? null };
}

// ---- allocation rows -------------------------------------------------------------------------

export const MAX_ALLOCATION_ROWS = 100;

/** Oldest job first, each given what is left up to its remaining amount. */
export function prefillRows(available: number | null, jobs: OpenJob[]): Record<string, string> {
  const out: Record<string, string> = {};
  let left = available ?? 0;
  let filled = 0;
  for (const j of jobs) {
    if (left <= 0 || filled >= MAX_ALLOCATION_ROWS) break;
    if (j.remainingCents <= 0) continue;
    const give = Math.min(left, j.remainingCents);
    out[j.serviceRecordPublicId] = moneyInputText(kurus(give));
    left -= give;
    filled += 1;
  }
  return out;
}

/** After a refresh of the open jobs, typed texts stay for jobs still open and go for the rest. */
export function keepTypedRows(rows: Record<string, string>, jobs: OpenJob[]): Record<string, string> {
  const open = new Set(jobs.map((j) => j.serviceRecordPublicId));
  return Object.fromEntries(Object.entries(rows).filter(([id]) => open.has(id)));
}

export const BAD_AMOUNT = 'Geçerli bir tutar girin. Kuruş için virgül kullanın: 1500,50';

/** The typed amount in kuruş: null when empty, 'bad' when unreadable or beyond the ceiling. */
export function parseAmount(text: string): number | null | 'bad' {
  const r = parseMoneyInput(text);
  if (!r.ok) return 'bad';
  if (r.value !== null && r.value > COLLECTION_CEILING) return 'bad';
  return r.value;
}

export interface RowCheck {
  errors: Record<string, string>;
  allocated: number;
  rest: number | null;
  tooMany: boolean;
  /** The error of the whole list, if any. */
  listError: string | null;
  summary: string;
  /** The rows with an amount, in job order. */
  amounts: { serviceRecordPublicId: string; amountCents: number }[];
}

export function checkRows(rows: Record<string, string>, jobs: OpenJob[], available: number | null, mode: 'create' | 'allocate'): RowCheck {
  const errors: Record<string, string> = {};
  const amounts: RowCheck['amounts'] = [];
  let allocated = 0;
  for (const j of jobs) {
    const text = rows[j.serviceRecordPublicId] ?? '';
    const v = parseAmount(text);
    if (v === 'bad') {
      errors[j.serviceRecordPublicId] = BAD_AMOUNT;
      continue;
    }
    if (v === null || v === 0) continue;
    if (v > j.remainingCents) {
      errors[j.serviceRecordPublicId] = `Bu işin kalan borcu ${money(j.remainingCents)}; daha fazlası dağıtılamaz.`;
      continue;
    }
    allocated += v;
    amounts.push({ serviceRecordPublicId: j.serviceRecordPublicId, amountCents: v });
  }
  const rest = available === null ? null : available - allocated;
  const tooMany = amounts.length > MAX_ALLOCATION_ROWS;
  let listError: string | null = null;
  if (tooMany) listError = 'Bir istekte en fazla 100 işe dağıtım yapılabilir.';
  else if (rest !== null && rest < 0) listError = 'Dağıtılan toplam, dağıtılabilecek tutarı aşıyor. Satırları azaltın.';
  const restText = rest === null ? '—' : rest < 0 ? `Tutarı ${money(-rest)} aşıyor` : money(rest);
  const label = mode === 'create' ? 'Cari alacağı olarak kalacak' : 'Alacak olarak kalacak';
  return { errors, allocated, rest, tooMany, listError, summary: `Dağıtılan: ${money(allocated)} · ${label}: ${restText}`, amounts };
}

// ---- the collection form ----------------------------------------------------------------------

export interface CollectionValues {
  amount: string;
  method: PaymentMethod | null;
  day: string;
  note: string;
}

const pad = (n: number) => String(n).padStart(2, '0');
export function localDay(d: Date): string {
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

function realDay(day: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
  if (!m) return null;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return localDay(d) === day ? d : null;
}

export function collectionErrors(v: CollectionValues, now: Date): Partial<Record<'amount' | 'method' | 'day' | 'note', string>> {
  const e: Partial<Record<'amount' | 'method' | 'day' | 'note', string>> = {};
  const r = parseMoneyInput(v.amount);
  if (v.amount.trim() === '') e.amount = 'Tahsil edilen tutarı girin.';
  else if (!r.ok || r.value === null) e.amount = BAD_AMOUNT;
  else if (r.value < 1) e.amount = 'Tutar en az ₺0,01 olmalıdır.';
  else if (r.value > COLLECTION_CEILING) e.amount = 'Tutar en fazla 21.474.836,47₺ olabilir.';
  if (v.method === null) e.method = 'Ödeme yöntemi seçin.';
  if (v.day === '') e.day = 'Tahsilat tarihini seçin.';
  else if (realDay(v.day) === null) e.day = 'Geçerli bir tarih girin.';
  else if (v.day > localDay(now)) e.day = 'Tahsilat tarihi gelecekte olamaz.';
  if (v.note.trim().length > 500) e.note = 'Not en fazla 500 karakter olabilir.';
  return e;
}

/** Local noon of a past day; for today the later of local midnight and one minute ago. */
export function receivedAtFor(day: string, now: Date): string {
  const d = realDay(day)!;
  if (day !== localDay(now)) return new Date(d.getFullYear(), d.getMonth(), d.getDate(), 12).toISOString();
  return new Date(Math.max(d.getTime(), now.getTime() - 60_000)).toISOString();
}

// ---- attempts that outlive their form ---------------------------------------------------------

export interface Attempt<Req> {
  key: string;
  tainted: boolean;
  burnt: boolean;
  held: Req | null;
}

const registry = new Map<string, Attempt<unknown>>();

export function attemptKey(parts: { shop: string; user: string; kind: 'create' | 'allocate'; customer: string; collection?: string }): string {
  return [parts.shop, parts.user, parts.kind, parts.customer, parts.collection ?? ''].join('\u0001');
}

export function resumeAttempt<Req>(k: string): Attempt<Req> | null {
  return (registry.get(k) as Attempt<Req> | undefined) ?? null;
}

/** Kept only while a request with its key may have reached the server and was not refused. */
export function keepAttempt<Req>(k: string, a: Attempt<Req>): void {
  if (a.tainted && !a.burnt) registry.set(k, a);
  else registry.delete(k);
}

export function dropAttempt(k: string): void {
  registry.delete(k);
}

/** Signing out forgets every attempt. */
export function clearAttempts(): void {
  registry.clear();
}

// ---- what a failed write means for its form ------------------------------------------------

export type FormKind = 'create' | 'allocate';

export const LOST_ANSWER_TEXT: Record<FormKind, string> = {
  create:
    'Tahsilat isteği gönderildi ama yanıt alınamadı. Sonucu görmek için bu formdan yeniden gönderin: Tahsilatı kaydet, aynı isteği aynı tutar ve dağıtımla bir kez daha gönderir; alanlar değiştirilemez. Tahsilat kaydedildiyse yeniden gönderim aynı kaydı getirir, ikinci bir tahsilat kaydedilmez.',
  allocate:
    'Dağıtım isteği gönderildi ama yanıt alınamadı. Sonucu görmek için bu formdan yeniden gönderin: Dağıtımı kaydet, aynı isteği aynı satırlarla bir kez daha gönderir; alanlar değiştirilemez. Dağıtım kaydedildiyse yeniden gönderim aynı kaydı getirir, ikinci kez dağıtılmaz.',
};

const GONE = 'Özellik kapalı ya da müşteri, tahsilat veya servis kaydı artık yok. Formu kapatıp Müşteriler ekranını yenileyin.';
const MISMATCH = 'COLLECTION_CLIENT_REQUEST_MISMATCH';

function reasonOf(p: Problem): string {
  return p.status === 404 ? GONE : composeWriteMessage(p);
}

export interface FailureOutcome {
  /** held: the same request stays locked for a resend; burnt: the key is spent; open: fields edit again. */
  next: 'held' | 'burnt' | 'open';
  message: string;
}

export function collectionFailure(p: Problem | null, kind: FormKind, resend: boolean): FailureOutcome {
  const word = kind === 'create' ? 'Tahsilat' : 'Dağıtım';
  if (p !== null && p.kind === 'unauthorized') return { next: 'held', message: composeWriteMessage(p) };
  const unknown = p === null || isNoAnswer(p);
  const refused = p !== null && p.kind === 'http' && (p.status === 400 || p.status === 409 || p.status === 422);
  const mismatch = p !== null && p.status === 409 && p.code === MISMATCH;
  if (mismatch) {
    const reason = `${reasonOf(p)} Önceki deneme kaydedilmiş olabilir: formu kapatıp Cari hesap bölümünü kontrol edin.`;
    return { next: 'burnt', message: resend ? `Yeniden gönderim kabul edilmedi: ${reason}` : `${word} kaydedilmedi: ${reason}` };
  }
  if (!resend) {
    if (unknown) return { next: 'held', message: `${word} için yanıt alınamadı; kaydedilmiş olabilir.` };
    return { next: 'open', message: `${word} kaydedilmedi: ${reasonOf(p)}` };
  }
  if (unknown) return { next: 'held', message: `${word} için yine yanıt alınamadı; kaydedilmiş olabilir.` };
  if (p.kind === 'offline')
    return { next: 'held', message: 'Yeniden gönderilemedi: Bağlantı yok. Önceki deneme kaydedilmiş olabilir; sonucu görmek için bu formdan yeniden gönderin.' };
  if (refused)
    return {
      next: 'open',
      message: `Yeniden gönderim kabul edilmedi: ${reasonOf(p)} Alanları düzeltip yeniden gönderebilirsiniz; önceki deneme kaydedildiyse aynı kayıt ikinci kez yapılmaz.`,
    };
  return { next: 'held', message: `Yeniden gönderim kabul edilmedi: ${reasonOf(p)} Önceki deneme kaydedilmiş olabilir; sonucu görmek için bu formdan yeniden gönderin.` };
}

export type SettleKind = 'reverse' | 'release';

export function settleFailure(p: Problem | null, kind: SettleKind): FailureOutcome {
  if (p !== null && p.kind === 'unauthorized') return { next: 'held', message: composeWriteMessage(p) };
  if (p === null || isNoAnswer(p))
    return {
      next: 'held',
      message:
        kind === 'release'
          ? 'Dağıtımı kaldırma için yanıt alınamadı; yapılmış olabilir. Aynı düğme isteği aynı gerekçeyle yeniden gönderir.'
          : 'Geri alma için yanıt alınamadı; yapılmış olabilir. Aynı düğme isteği aynı gerekçeyle yeniden gönderir.',
    };
  if (p.status === 404)
    return {
      next: 'open',
      message:
        kind === 'release'
          ? 'Dağıtım kaldırılmadı: kayıt artık yok. Pencereyi kapatıp Cari hesabı yenileyin.'
          : 'Tahsilat geri alınmadı: kayıt artık yok. Pencereyi kapatıp Cari hesabı yenileyin.',
    };
  const refused = p.kind === 'http' && (p.status === 400 || p.status === 409 || p.status === 422) && p.code !== MISMATCH;
  const text = `${kind === 'release' ? 'Dağıtım kaldırılmadı' : 'Tahsilat geri alınmadı'}: ${composeWriteMessage(p)}`;
  return { next: refused ? 'open' : p.code === MISMATCH ? 'burnt' : 'held', message: text };
}
