import type { Attachment, HeldFile } from '../../foundation/api/files';
import { isNoAnswer, isRetryableTransport, isRetryableWithRateLimit } from '../../foundation/api/outcome';
import { problemOf, type Problem } from '../../foundation/api/problem';
import { ensurePeriod } from '../../foundation/format/text';
import type { ActiveService } from './api';
import { buildStartRequest, type StartAnswer, type StartInput, type StartRequest } from './writes';

export interface Tile {
  key: string;
  file: HeldFile;
  /** Set once the host uploaded it; a later attempt reuses it instead of sending it again. */
  attachmentId: string | null;
  uploading: boolean;
}

export interface StartDeps {
  checkActive(vehiclePublicId: string): Promise<ActiveService[]>;
  upload(token: string): Promise<Attachment>;
  send(request: StartRequest): Promise<StartAnswer>;
  /** The form was closed while the attempt ran. */
  closed(): boolean;
}

export type StartPhase = { step: 'check' } | { step: 'upload'; index: number; total: number } | { step: 'start' };

export type StartOutcome =
  | { kind: 'started'; answer: StartAnswer }
  | { kind: 'failed'; message: string; recheck: boolean }
  /** Sent, and nothing trustworthy came back: the exact request is kept for a resend. */
  | { kind: 'unknown'; message: string; request: StartRequest };

const reasonOf = (p: Problem) => ensurePeriod(p.detail ?? p.message);
export const PHOTOS_NOT_FOUND = 'Servis öncesi fotoğraflar bulunamadı.';

export function uploadFailureText(p: Problem): string {
  if (p.kind === 'offline' || (p.kind === 'http' && p.status === null && p.code === 'busy')) {
    const reason = p.kind === 'offline' ? 'Bağlantı yok.' : reasonOf(p);
    return `Fotoğraf gönderilemedi: ${reason} Servis başlatılmadı. Aynı fotoğrafla yeniden deneyebilirsiniz.`;
  }
  if (p.kind === 'http' && p.status === 429) return 'Çok fazla yükleme yapıldı. Biraz sonra yeniden deneyin. Servis başlatılmadı.';
  if (isRetryableTransport(p)) {
    return 'Fotoğraf için yanıt alınamadı; sunucuya ulaşmış olabilir. Servis başlatılmadı. Aynı fotoğrafla yeniden deneyebilirsiniz.';
  }
  return `Fotoğraf yüklenemedi: ${reasonOf(p)} Servis başlatılmadı. Fotoğrafı yeniden seçin.`;
}

/**
 * One start attempt: check for an open visit, upload the photos not yet stored (in tile order,
 * one at a time), then send the start. `update` receives the tiles after every change so the
 * form shows what is stored even when a later step fails. An expired session is thrown.
 */
export async function runStart(
  input: Omit<StartInput, 'beforeAttachmentIds'>,
  tiles: readonly Tile[],
  deps: StartDeps,
  update: (tiles: Tile[]) => void,
  phase: (p: StartPhase) => void,
): Promise<StartOutcome> {
  let current = [...tiles];
  const set = (next: Tile[]) => {
    current = next;
    update(next);
  };
  const fail = (message: string, recheck = false): StartOutcome => ({ kind: 'failed', message, recheck });

  phase({ step: 'check' });
  let active: ActiveService[];
  try {
    active = await deps.checkActive(input.vehiclePublicId);
  } catch (e) {
    if (problemOf(e).kind === 'unauthorized') throw e;
    return fail('Aracın açık servisleri okunamadı. Servis başlatılmadı.');
  }
  if (active.length > 0) return fail('Bu araç için açık servis var. Servis başlatılmadı.', true);

  const waiting = current.filter((t) => t.attachmentId === null);
  for (const [i, tile] of waiting.entries()) {
    phase({ step: 'upload', index: i + 1, total: waiting.length });
    set(current.map((t) => (t.key === tile.key ? { ...t, uploading: true } : t)));
    try {
      const stored = await deps.upload(tile.file.token);
      set(current.map((t) => (t.key === tile.key ? { ...t, uploading: false, attachmentId: stored.id } : t)));
    } catch (e) {
      const p = problemOf(e);
      if (p.kind === 'unauthorized') throw e;
      const keep = isRetryableWithRateLimit(p);
      set(keep ? current.map((t) => (t.key === tile.key ? { ...t, uploading: false } : t)) : current.filter((t) => t.key !== tile.key));
      return fail(uploadFailureText(p));
    }
    if (deps.closed()) return fail('Form kapandı. Servis başlatılmadı.');
  }

  const uploadedNow = waiting.length > 0;
  const prefix = uploadedNow ? 'Fotoğraflar yüklendi. ' : '';
  phase({ step: 'start' });
  const request = buildStartRequest({ ...input, beforeAttachmentIds: current.map((t) => t.attachmentId!) });
  try {
    return { kind: 'started', answer: await deps.send(request) };
  } catch (e) {
    const p = problemOf(e);
    if (p.kind === 'unauthorized') throw e;
    if (isNoAnswer(p)) return { kind: 'unknown', message: `${prefix}Servis için yanıt alınamadı; başlatılmış olabilir.`, request };
    if (p.kind === 'http' && p.status === 400 && p.detail === PHOTOS_NOT_FOUND) {
      // The stored photos are gone on the service; only the ones never sent can be reused.
      set(current.filter((t) => t.attachmentId === null));
      return fail(`Fotoğraflar servise bağlanamadı: ${reasonOf(p)} Servis başlatılmadı. Fotoğrafları yeniden seçin.`);
    }
    const recheck = p.code === 'ACTIVE_SERVICE_EXISTS';
    return fail(`${prefix}Servis başlatılamadı: ${reasonOf(p)}`, recheck);
  }
}

/** The kept request once more, as it was: no checks and no uploads. */
export async function resendStart(request: StartRequest, deps: Pick<StartDeps, 'send'>): Promise<StartOutcome> {
  try {
    return { kind: 'started', answer: await deps.send(request) };
  } catch (e) {
    const p = problemOf(e);
    if (p.kind === 'unauthorized') throw e;
    if (isNoAnswer(p)) return { kind: 'unknown', message: 'Servis için yine yanıt alınamadı; başlatılmış olabilir.', request };
    const tail = 'Önceki deneme servisi başlatmış olabilir; Servisler listesini kontrol edin.';
    const message = p.kind === 'offline' ? `Yeniden gönderilemedi: Bağlantı yok. ${tail}` : `Yeniden gönderim kabul edilmedi: ${reasonOf(p)} ${tail}`;
    return { kind: 'unknown', message, request };
  }
}

export function phaseLabel(p: StartPhase | null): string | null {
  if (!p) return null;
  if (p.step === 'check') return 'Açık servisler kontrol ediliyor…';
  if (p.step === 'upload') return `Fotoğraf yükleniyor: ${p.index}/${p.total}`;
  return 'Servis başlatılıyor…';
}

export interface StartFields {
  vehicle: boolean;
  km: string;
  reason: string;
  photos: number;
}

export type StartErrors = Partial<Record<'vehicle' | 'km' | 'reason' | 'photos', string>>;

export function checkStartFields(f: StartFields, parseKm: (t: string) => number | null): StartErrors {
  const e: StartErrors = {};
  if (!f.vehicle) e.vehicle = 'Araç seçin.';
  if (parseKm(f.km) === null) e.km = 'Kilometre 0 veya daha büyük bir tam sayı olmalı.';
  if (f.reason.trim().length > 2000) e.reason = 'Geliş nedeni en fazla 2000 karakter olabilir.';
  if (f.photos === 0) e.photos = 'Servis öncesi en az bir fotoğraf ekleyin.';
  else if (f.photos > 10) e.photos = 'En fazla 10 fotoğraf ekleyebilirsiniz.';
  return e;
}

export interface StepLine {
  text: string;
  state: 'done' | 'now' | 'next';
}

/** The steps shown under the form while an attempt runs. */
export function stepLines(p: StartPhase, photos: number): StepLine[] {
  const order = { check: 0, upload: 1, start: 2 }[p.step];
  const lines: StepLine[] = [
    order === 0 ? { text: 'Açık servisler kontrol ediliyor', state: 'now' } : { text: 'Açık servisler kontrol edildi', state: 'done' },
  ];
  if (p.step === 'upload') lines.push({ text: `Fotoğraf yükleniyor: ${p.index}/${p.total}`, state: 'now' });
  else if (photos > 0) lines.push(order === 0 ? { text: `Fotoğraf yükleniyor: 1/${photos}`, state: 'next' } : { text: 'Fotoğraflar yüklendi', state: 'done' });
  lines.push(order === 2 ? { text: 'Servis başlatılıyor', state: 'now' } : { text: 'Servis başlatılacak', state: 'next' });
  return lines;
}

/** The toast of a started service: a start linked to a maintenance period says so. */
export function startedText(plate: string, linkedToPeriod: boolean): string {
  return linkedToPeriod ? `Servis başlatıldı ve bakıma bağlandı: ${plate}` : `Servis başlatıldı: ${plate}`;
}
