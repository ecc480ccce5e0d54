import type { Service } from '../services/api';
import type { StoredLine } from './editableLine';
import { isLineUnit, isMeasured, storedThousandths } from './lineMath';

export type EditMode = 'full' | 'discount';

export interface Blocker {
  text: string;
  /** "{title}: {reason}" per line the desktop cannot represent. */
  rows: string[];
  /** The closing sentence pointing to the mobile application; absent for a paid service. */
  tail: string | null;
}

const MOBILE_TAIL = 'Bu servisin tutarları mobil uygulamadan düzenlenir.';
const LINE_ID = /^[A-Za-z0-9_-]{1,16}$/;
const BOUND_ID = /^[A-Za-z0-9_-]{1,32}$/;
const KNOWN_SOURCES = new Set([null, 'MANUAL', 'SHOP_CARD', 'CATALOG', 'LEGACY']);

/** A title as the blocker and merge sentences show it. */
export function shortTitle(title: string): string {
  const t = title.trim();
  if (t === '') return 'Adsız kalem';
  const chars = Array.from(t);
  return chars.length > 60 ? `${chars.slice(0, 60).join('')}…` : t;
}

const present = (v: unknown) => v !== null && v !== undefined;

/** Why one stored line cannot be edited on the desktop, or null when it can. */
export function lineReason(s: StoredLine): string | null {
  const isOp = s.lineKind === 'OPERATION';
  const isPart = s.lineKind === 'PART';
  if (present(s.stockCardId) && s.stockCard === null) return 'stok kartı bilgisi okunamadı';
  if (present(s.catalogProductId) && s.catalogProduct === null) return 'katalog bilgisi okunamadı';
  if (isOp && present(s.unit) && s.unit !== 'PIECE') return 'birimli kayıtlı işlem';

  if (s.publicId === null || !LINE_ID.test(s.publicId)) return 'kalem kimliği okunamadı';
  const title = s.title.trim();
  if (title === '' || title.length > 200) return 'adı boş ya da 200 karakterden uzun';
  if (!Number.isInteger(s.quantity) || s.quantity < 1 || s.quantity > 100) return 'adedi 1 ile 100 arasında değil';
  if (s.unitAmountCents === null) return 'tutarı yok';
  if ((s.priceIncludesVat || s.vatRateBps !== null) && !(isPart && s.fixedStockVat === true)) return "KDV dahil fiyat ya da satır KDV'si var";
  if (present(s.offStockPackCount) || present(s.offStockPackPriceCents)) return 'ambalaj alışı var';

  const cardId = s.stockCard?.publicId ?? s.stockCardId ?? null;
  const productId = s.catalogProduct?.publicId ?? s.catalogProductId ?? null;
  const bound = cardId !== null || productId !== null;
  const hasStockQty = present(s.stockQuantity) || present(s.packageQuantity);
  if (isOp) {
    if (s.offStock) return 'stok dışı işaretli işlem';
    if (bound) return 'stok kartına ya da kataloğa bağlı işlem';
    if (present(s.unit) && s.unit !== 'PIECE') return 'birimli kayıtlı işlem';
    if (hasStockQty) return 'stok ya da ambalaj miktarı kayıtlı işlem';
    return null;
  }
  if (!isPart || !KNOWN_SOURCES.has(s.partSource)) return 'türü belirsiz eski kalem';
  if (s.operationCost) return 'işlem maliyeti işaretli parça';
  const source = s.partSource === 'SHOP_CARD' || s.partSource === 'CATALOG' ? s.partSource : 'MANUAL';
  if (source === 'MANUAL') {
    if (bound) return 'elle girilmiş ama stok kartına ya da kataloğa bağlı parça';
    if (present(s.unit) && s.unit !== 'PIECE') return 'elle girilmiş litre, kg ya da takım parçası';
    if (hasStockQty) return 'elle girilmiş parçada stok ya da ambalaj miktarı kayıtlı';
    return null;
  }
  if (source === 'SHOP_CARD' && (cardId === null || !BOUND_ID.test(cardId))) return 'stok kartı bilgisi okunamadı';
  if (source === 'CATALOG' && (productId === null || !BOUND_ID.test(productId))) return 'katalog bilgisi okunamadı';
  if (cardId !== null && productId !== null) return 'stok kartı ve katalog birlikte bağlı';
  if (!isLineUnit(s.unit)) return 'birimi belirsiz parça';
  if (isMeasured(s.unit)) {
    if (!present(s.stockQuantity)) return 'miktarı girilmemiş litre/kg kalemi';
    if (storedThousandths(s.stockQuantity) === null) return 'miktarı okunamayan litre/kg kalemi';
    return null;
  }
  if (present(s.stockQuantity) && storedThousandths(s.stockQuantity) !== s.quantity * 1000) return 'adedi ile stok miktarı farklı';
  return null;
}

type BlockerInput = Pick<Service, 'status' | 'commercialEditLock' | 'canEdit' | 'costsVisible' | 'items'>;

/** The first reason, in order, why this service's amounts cannot be edited here. */
export function amountsBlocker(r: BlockerInput): Blocker | null {
  const simple = (text: string): Blocker => ({ text, rows: [], tail: MOBILE_TAIL });
  if (r.status !== 'IN_PROGRESS') return simple('Yalnız açık servisin tutarları düzenlenir.');
  if (r.commercialEditLock === 'locked') return { text: 'Ödemesi tamamlanmış servisin tutarları değiştirilemez.', rows: [], tail: null };
  if (!r.canEdit) return simple('Bu servisi düzenleme yetkiniz yok.');
  if (!r.costsVisible) return simple('Maliyetler bu hesapta gizli.');
  if (r.items.length > 100) return simple("100'den fazla kalem var.");
  const rows: string[] = [];
  for (const line of r.items) {
    const reason = lineReason(line);
    if (reason) rows.push(`${shortTitle(line.title)}: ${reason}`);
  }
  if (rows.length > 0) return { text: 'Şu kalemler masaüstünde düzenlenemez:', rows, tail: MOBILE_TAIL };
  return null;
}

export function blockerText(b: Blocker): string {
  return [b.text, ...b.rows, ...(b.tail ? [b.tail] : [])].join(' ');
}

/** How far the amounts may be edited here: everything, only the labour discount, or nothing. */
export function editModeOf(r: BlockerInput): EditMode | null {
  if (amountsBlocker(r)) return null;
  return r.commercialEditLock === 'full' ? 'full' : r.commercialEditLock === 'discount' ? 'discount' : null;
}
