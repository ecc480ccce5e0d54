import type { EditMode } from './blockers';
import type { MergeOutcome } from './merge';

export type RereadCause = 'moved' | 'conflict' | 'hold';

const BLOCKED = 'Servis yeniden okundu. Tutarları artık burada kaydedilemez; nedeni aşağıda.';

export function rereadRunning(cause: RereadCause, refusal: string | null, heldExisted: boolean): string[] {
  if (cause === 'moved') return ['Servis bu arada değişti. Servis yeniden okunuyor…'];
  if (cause === 'hold') return ['Servis yeniden okunuyor…'];
  return [...(refusal ? [refusal] : []), ...(heldExisted ? ['Önceki deneme kaydedilmiş olabilir.'] : []), 'Servis yeniden okunuyor…'];
}

export interface RereadDone {
  cause: RereadCause;
  outcome: MergeOutcome;
  refusal: string | null;
  mode: EditMode | null;
  /** Discount-mode rows whose unsaved draft price still blocks the save. */
  stillHeld: boolean;
  /** Rows carrying the draft-price note after the re-read. */
  notedRows: boolean;
}

export function rereadDone(d: RereadDone): string[] {
  if (d.outcome === 'blocked') return [...(d.cause === 'conflict' && d.refusal ? [d.refusal] : []), BLOCKED];
  if (d.cause === 'moved') {
    if (d.outcome === 'merged') return ['Servis bu arada değişti ve yeniden okundu; ne değiştiği aşağıda yazıyor. Kontrol edip kaydedin.'];
    if (d.outcome === 'kept') return ['Servis bu arada değişti ve yeniden okundu. Girdiğiniz değerler duruyor; kontrol edip kaydedin.'];
    return ['Servis bu arada değişti; form güncel kayıttan açıldı.'];
  }
  if (d.cause === 'conflict') {
    const head = d.refusal ? [d.refusal] : [];
    if (d.outcome === 'merged') return [...head, 'Servis yeniden okundu; ne değiştiği aşağıda yazıyor. Kontrol edip yeniden kaydedin.'];
    if (d.outcome === 'kept') return [...head, 'Servis yeniden okundu. Girdiğiniz değerler duruyor; kontrol edip yeniden kaydedin.'];
    return [...head, 'Servis yeniden okundu. Form güncel tutarlarla açıldı; kontrol edip yeniden kaydedin.'];
  }
  if (d.stillHeld) return ['Servis ve taslak yeniden okundu. Taslakta bu alış fiyatı hâlâ var.'];
  if (d.mode === 'full') {
    return [
      'Servis ve taslak yeniden okundu. Serviste artık ödeme yok; tüm tutarlar yeniden düzenlenebilir.',
      ...(d.notedRows ? ['Altında not olan satırlarda kayıtta mobil taslaktaki alış fiyatı yazılır.'] : []),
    ];
  }
  return ['Servis ve taslak yeniden okundu. Taslakta kaydedilmemiş alış fiyatı kalmadı; iskontoyu kaydedebilirsiniz.'];
}

export function rereadFailed(reason: string): string {
  return `Servis yeniden okunamadı. ${reason}`;
}

export const REREAD_DISAGREE = 'Servis okunurken yine değişti. Kaydetmeden önce yeniden okuyun.';

/** The discount-mode refusal when the mobile draft holds purchase prices for these rows. */
export function draftCostRefusal(titles: string[]): string {
  const tail = 'Ödemesi başlamış serviste bu yüzden iskonto kaydedilemiyor. Taslağı mobilde kaydedin ya da temizleyin.';
  const list = titles.join(', ');
  return titles.length > 1
    ? `Mobil taslakta ${list} kalemleri için kaydedilmemiş alış fiyatları var. ${tail}`
    : `Mobil taslakta ${list} kalemi için kaydedilmemiş bir alış fiyatı var. ${tail}`;
}
