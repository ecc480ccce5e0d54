import { useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { formatPlate } from '../../foundation/format/plate';
import { CopyButton } from '../../foundation/ui/CopyButton';
import { SidePanel } from '../../foundation/ui/SidePanel';
import { Tabs } from '../../foundation/ui/Tabs';
import type { CardDetail } from './api';
import { CardMovementsTab } from './CardMovementsTab';
import { CardUsagesTab } from './CardUsagesTab';
import { Facts } from './Facts';
import { PurchaseHistory } from './PurchaseHistory';
import { DASH, longDay, microMoney, money, moneyText, shortDay } from './display';
import { formatQuantity, formatVatRate, STATUS_LABEL, UNIT_LABEL } from './quantity';
import { useCard, useUsages } from './queries';

export type PanelTab = 'general' | 'codes' | 'movements' | 'usages' | 'purchasing';

const TABS: { id: PanelTab; label: string }[] = [
  { id: 'general', label: 'Genel' },
  { id: 'codes', label: 'Kodlar ve Uyum' },
  { id: 'movements', label: 'Hareketler' },
  { id: 'usages', label: 'Kullanılan Araçlar' },
  { id: 'purchasing', label: 'Satın Alma' },
];

export interface PanelActions {
  edit(card: CardDetail, tab: PanelTab): void;
  receipt(card: CardDetail): void;
  issue(card: CardDetail, reason: 'SALE' | 'WASTAGE'): void;
  toggleActive(card: CardDetail): void;
  openService(id: string): void;
}

interface Props {
  id: string;
  manage: boolean;
  tab: PanelTab;
  onTab(tab: PanelTab): void;
  counting: boolean;
  onCounting(on: boolean): void;
  actions: PanelActions;
  activateError: string | null;
  onClose(): void;
  onDirty(dirty: boolean): void;
}

function percent1(bps: number | null | undefined): string {
  if (typeof bps !== 'number') return DASH;
  return `%${(Math.round(bps / 10) / 10).toFixed(1).replace(/\.0$/, '').replace('.', ',').replace('-', '−')}`;
}

export function CardPanel(p: Props) {
  const card = useCard(p.id);
  const usages = useUsages(p.tab === 'general' ? p.id : null);
  const [menu, setMenu] = useState(false);
  const c = card.data;
  if (!c) {
    return (
      <SidePanel title="Parça" onClose={p.onClose} modal={false}>
        {card.isError ? <p role="alert">{problemOf(card.error).message}</p> : <p role="status">Yükleniyor…</p>}
      </SidePanel>
    );
  }
  const q = c.quantities;
  const unit = c.unit;
  const footer = p.manage ? (
    <div className="stk-panel-foot">
      <button type="button" className="btn btn-primary" onClick={() => p.actions.receipt(c)}>
        Stok Girişi Yap
      </button>
      <button type="button" className="btn btn-secondary" onClick={() => p.actions.issue(c, 'SALE')} disabled={!c.isActive}>
        Stok Çıkışı
      </button>
      <button type="button" className="btn btn-secondary" aria-pressed={p.counting} onClick={() => (p.onTab('movements'), p.onCounting(!p.counting))}>
        Sayım Yap
      </button>
      <div className="stk-menu">
        <button type="button" className="btn btn-secondary" aria-haspopup="menu" aria-expanded={menu} onClick={() => setMenu((m) => !m)}>
          Diğer
        </button>
        {menu && (
          <div role="menu" className="stk-menu-list">
            <button type="button" role="menuitem" disabled={!c.isActive} onClick={() => (setMenu(false), p.actions.issue(c, 'WASTAGE'))}>
              Fire / zayi kaydı
            </button>
            <button type="button" role="menuitem" onClick={() => (setMenu(false), p.onTab('usages'))}>
              Kullanılan araçlar
            </button>
            <button type="button" role="menuitem" onClick={() => (setMenu(false), p.actions.toggleActive(c))}>
              {c.isActive ? 'Pasife al' : 'Aktif yap'}
            </button>
          </div>
        )}
      </div>
      {p.activateError && <p role="alert" className="stk-error">{p.activateError}</p>}
    </div>
  ) : undefined;
  const cost = c.cost;
  return (
    <SidePanel
      modal={false}
      title={c.name}
      subtitle={
        <span className="stk-panel-sub">
          <span className={`stk-tag ${c.isActive ? 'is-on' : ''}`}>{c.isActive ? 'Aktif' : 'Pasif'}</span>
          {c.shortCode && (
            <span>
              {c.shortCode} <CopyButton text={c.shortCode} label="Stok kodunu kopyala" />
            </span>
          )}
          {c.brand && <span>{c.brand}</span>}
          {p.manage && (
            <button type="button" className="btn btn-small btn-secondary" onClick={() => p.actions.edit(c, p.tab)}>
              Düzenle
            </button>
          )}
        </span>
      }
      footer={footer}
      onClose={p.onClose}
    >
      <div className="stk-figures">
        <div>
          <span>Rafta</span>
          <strong>{formatQuantity(q.onHand, unit)}</strong>
          <small>Raf {c.shelfLocation ?? DASH}</small>
        </div>
        <div>
          <span>Rezerve</span>
          <strong>{formatQuantity(q.reserved, unit)}</strong>
          <small>{q.reservedServiceCount} açık servis</small>
        </div>
        <div>
          <span>Kullanılabilir</span>
          <strong>{formatQuantity(q.available, unit)}</strong>
          <small>
            <span className={`stk-badge stk-${c.status.toLowerCase()}`}>{STATUS_LABEL[c.status]}</span> min. {formatQuantity(c.minStockQuantity, unit)} · durum raftaki miktara göre
          </small>
        </div>
        <div>
          <span>Yolda</span>
          <strong>{DASH}</strong>
          <small>Açık sipariş yok</small>
        </div>
      </div>
      <Tabs label="Parça bölümleri" tabs={TABS} value={p.tab} onChange={(t) => p.onTab(t)} className="stk-tabs" />
      {p.tab === 'general' && (
        <div className="stk-tab">
          <h3>Parça bilgileri</h3>
          <Facts
            rows={[
              ['Stok kodu', c.shortCode ?? DASH],
              ['Parça adı', c.name],
              ['Marka', c.brand],
              ['Kategori', c.category ?? DASH],
              ['Varsayılan birim', UNIT_LABEL[unit]],
              ['Paket içeriği', formatQuantity(c.packageQuantity, unit)],
              ['Açıklama', c.description ?? DASH],
            ]}
          />
          <h3>Stok ve konum</h3>
          <Facts
            rows={[
              ['Depo', 'Ana depo'],
              ['Raf / Göz', c.shelfLocation ?? DASH],
              ['Son sayım', shortDay(c.lastCountedOn)],
              ['Minimum stok', formatQuantity(c.minStockQuantity, unit)],
              ['Kritik seviye', formatQuantity(c.criticalStockQuantity, unit)],
              ...(cost ? ([['Stok değeri', moneyText(cost.stockValueCents)]] as [string, string][]) : []),
            ]}
          />
          <h3>Fiyatlandırma</h3>
          <Facts
            rows={[
              ['Satış fiyatı', money(c.defaultSaleUnitCents)],
              ['KDV', c.defaultVatRateBps === null ? DASH : `${formatVatRate(c.defaultVatRateBps)} · ${c.defaultPriceIncludesVat ? 'Dahil' : 'Hariç'}`],
              ...(cost
                ? ([
                    ['Brüt kâr', cost.grossProfitCents === null ? DASH : `${moneyText(cost.grossProfitCents)} · ${percent1(cost.grossProfitBps)}`],
                    ['Son alış', microMoney(cost.lastPurchaseUnitCostCents)],
                    ['Ortalama maliyet', microMoney(cost.averageUnitCostCents)],
                  ] as [string, string][])
                : []),
              ['Döviz endeksli maliyet', c.fxIndexedCost ? 'Açık' : 'Kapalı'],
            ]}
          />
          <h3>Son kullanımlar</h3>
          {(usages.data?.items.length ?? 0) === 0 ? (
            <p>Henüz kullanım yok</p>
          ) : (
            <table className="stk-table">
              <thead>
                <tr>
                  <th>Tarih</th>
                  <th>Plaka</th>
                  <th>Servis no</th>
                  <th className="num">Miktar</th>
                </tr>
              </thead>
              <tbody>
                {usages.data!.items.slice(0, 5).map((u, i) => (
                  <tr key={i}>
                    <td>{shortDay(u.date)}</td>
                    <td>{u.plateNumber ? formatPlate(u.plateNumber) : DASH}</td>
                    <td>{u.serviceNumber ?? DASH}</td>
                    <td className="num">{formatQuantity(u.quantity, unit)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          <p className="stk-muted">
            Son düzenleme: {longDay(c.updatedAt)} · {c.updatedBy?.name ?? DASH}
          </p>
        </div>
      )}
      {p.tab === 'codes' && (
        <div className="stk-tab">
          <h3>Kodlar ve parça ilişkileri</h3>
          <Facts
            rows={[
              ['Stok kodu', c.shortCode ?? DASH],
              ['Tedarikçi kodu', c.supplierCode ?? DASH],
              ['Parça kodu', c.sku ?? DASH],
              ['OEM kodları', c.oemCodes.join(' · ') || DASH],
              ['Barkod', c.barcode ?? DASH],
              ['Eski stok kodları', c.legacyStockCodes.join(' · ') || DASH],
              ['Muadil parçalar', c.equivalentCodes.join(' · ') || DASH],
              ['Yerine geçen', c.supersededBy ? c.supersededBy.name : 'Tanımlanmamış'],
            ]}
          />
        </div>
      )}
      {p.tab === 'movements' && <CardMovementsTab card={c} counting={p.counting && p.manage} onCounting={p.onCounting} onDirty={p.onDirty} />}
      {p.tab === 'usages' && <CardUsagesTab card={c} openService={p.actions.openService} />}
      {p.tab === 'purchasing' && (
        <div className="stk-tab">
          <Facts
            rows={[
              ['Varsayılan tedarikçi', c.purchasing.defaultSupplier?.name ?? DASH],
              ['Tedarik süresi', c.purchasing.leadTimeDays === null ? DASH : `${c.purchasing.leadTimeDays} gün`],
              ['Önerilen sipariş', formatQuantity(c.purchasing.suggestedOrderQuantity, unit)],
              ...(cost
                ? ([
                    ['Son alış', microMoney(cost.lastPurchaseUnitCostCents)],
                    ['Ortalama maliyet', microMoney(cost.averageUnitCostCents)],
                  ] as [string, string][])
                : []),
              ['Yolda', DASH],
            ]}
          />
          <PurchaseHistory card={c} />
        </div>
      )}
    </SidePanel>
  );
}
