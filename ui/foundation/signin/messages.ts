import { EXPIRED, OWNER_ONLY } from '../session/gate';
import { HOST_SESSION } from '../session/hostSentences';

export type BannerKind = 'connection' | 'rateLimit' | 'account' | 'expired' | 'notice';

export interface Banner {
  kind: BannerKind;
  title: string | null;
  text: string;
}

export type Shown = { banner: Banner } | { fieldError: string };

function knownBanner(sentence: string): Banner | null {
  switch (sentence) {
    case HOST_SESSION.Network:
      return { kind: 'connection', title: 'Bağlantı kurulamadı', text: sentence };
    case HOST_SESSION.TooManyAttempts:
      return { kind: 'rateLimit', title: 'Çok fazla deneme yapıldı', text: sentence };
    case OWNER_ONLY:
    case HOST_SESSION.StaffOnly:
      return { kind: 'account', title: 'Bu hesapla giriş yapılamıyor', text: sentence };
    case EXPIRED:
      return { kind: 'expired', title: 'Oturum süresi doldu', text: 'Yeniden giriş yapın.' };
    default:
      return null;
  }
}

/** A sentence from the user's own action: a banner when it is a known one, else under the field. */
export function showOperationSentence(sentence: string): Shown {
  const banner = knownBanner(sentence);
  return banner ? { banner } : { fieldError: sentence };
}

/** The signed-out notice is always a banner; unknown ones carry no title. */
export function noticeBanner(sentence: string): Banner {
  return knownBanner(sentence) ?? { kind: 'notice', title: null, text: sentence };
}
