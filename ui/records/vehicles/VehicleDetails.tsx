import { useEffect, useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { useServices } from '../../foundation/app/services';
import { formatDay } from '../../foundation/format/dates';
import { formatCents } from '../../foundation/format/money';
import { statusWord } from '../../foundation/format/status';
import { SidePanel } from '../../foundation/ui/SidePanel';
import { useToast } from '../../foundation/ui/Toasts';
import { displayPhone } from '../customers/rules';
import type { Vehicle } from './api';
import { PlateBadge } from './PlateBadge';
import { useVehicle, useVehicleHistory, useVehicleQuotes } from './queries';
import { bodyTypeLabel, fuelLabel, kmText, ownerName, vehicleTitle, type VehicleAccess } from './rules';

export interface VehicleActions {
  startService: (v: Vehicle) => void;
  newQuote: (v: Vehicle) => void;
  edit: (v: Vehicle) => void;
  linkCustomer: (v: Vehicle) => void;
  changePlate: (v: Vehicle) => void;
  changeOwner: (v: Vehicle) => void;
  remove: (v: Vehicle) => void;
  openCustomer: (v: Vehicle) => void;
  openMaintenance: (v: Vehicle) => void;
  openQuotes: (v: Vehicle) => void;
  openLedger: (v: Vehicle) => void;
  openService: (id: string) => void;
  /** The record is gone (deleted elsewhere): the list is read again. */
  gone: () => void;
}

interface Props {
  id: string;
  access: VehicleAccess;
  actions: VehicleActions;
  onClose: () => void;
}

export function VehicleDetails({ id, access, actions, onClose }: Props) {
  const { files, apiWrite } = useServices();
  const toast = useToast();
  const vehicle = useVehicle(id);
  const v = vehicle.data;
  const archived = Boolean(v?.archivedAt);
  const history = useVehicleHistory(id, v !== undefined);
  const quotes = useVehicleQuotes(id, v !== undefined && access.quoteCreate);
  const missing = vehicle.isError && problemOf(vehicle.error).status === 404;
  const { gone } = actions;
  useEffect(() => {
    if (missing) gone();
  }, [missing, gone]);
  const [copied, setCopied] = useState(false);

  const copyVin = async (vin: string) => {
    try {
      await navigator.clipboard.writeText(vin);
      setCopied(true);
      toast('Şasi no kopyalandı');
    } catch {
      toast({ text: 'Şasi no kopyalanamadı', tone: 'bad' });
    }
  };

  let body: React.ReactNode;
  if (vehicle.isPending) {
    body = (
      <div className="rec-bones" aria-busy="true" aria-label="Araç yükleniyor">
        {Array.from({ length: 5 }, (_, i) => (
          <span key={i} className="rec-bone" />
        ))}
      </div>
    );
  } else if (vehicle.isError) {
    const p = problemOf(vehicle.error);
    body =
      p.status === 404 ? (
        <div className="state-block" role="alert">
          <h3>Bu araç artık listede yok</h3>
          <p>Başka bir cihazdan silinmiş olabilir. Liste yenilendi.</p>
          <button type="button" className="btn btn-secondary" onClick={onClose}>
            Paneli kapat
          </button>
        </div>
      ) : (
        <div className="state-block" role="alert">
          <h3>{p.kind === 'forbidden' || p.status === 403 ? 'Yetkiniz yok' : 'Araç bilgileri yüklenemedi'}</h3>
          <p>{p.kind === 'forbidden' || p.status === 403 ? 'Araç bilgilerini görmek için işletme sahibinden yetki isteyin.' : 'Bağlantınızı kontrol edip yeniden deneyin.'}</p>
          <button type="button" className="btn btn-secondary" onClick={() => void vehicle.refetch()}>
            Yeniden dene
          </button>
        </div>
      );
  } else {
    const rec = vehicle.data;
    const owner = rec.customer;
    body = (
      <>
        {archived ? (
          <div className="notice-band" role="note">
            <p>
              <strong>Bu araç aktif listeden kaldırıldı.</strong>
              <br />
              Geçmiş kayıtlar silinmedi. Plaka ve sahip değişikliği ile yeni servis kapalıdır.
            </p>
          </div>
        ) : (
          <div className="rec-row-actions">
            {access.serviceStart && files && apiWrite && (
              <button type="button" className="btn btn-primary btn-small" onClick={() => actions.startService(rec)}>
                Servis Ekle
              </button>
            )}
            {access.quoteCreate && (
              <button type="button" className="btn btn-secondary btn-small" onClick={() => actions.newQuote(rec)}>
                Teklif Oluştur
              </button>
            )}
            {access.edit && (
              <button type="button" className="btn btn-secondary btn-small" onClick={() => actions.edit(rec)}>
                Bilgileri Güncelle
              </button>
            )}
          </div>
        )}
        <section className="rec-section" aria-label="Araç bilgileri">
          <h3 className="rec-section-title">Araç bilgileri</h3>
          <dl className="rec-facts">
            <dt>Şasi no</dt>
            <dd>
              {rec.vinNormalized ? (
                <>
                  <span className="mono">{rec.vinNormalized}</span>{' '}
                  <button type="button" className="link-btn" aria-label="Şasi no panoya al" onClick={() => void copyVin(rec.vinNormalized!)}>
                    {copied ? 'Kopyalandı' : 'Kopyala'}
                  </button>
                </>
              ) : (
                <>
                  Eklenmemiş{' '}
                  {access.edit && !archived && (
                    <button type="button" className="link-btn" onClick={() => actions.edit(rec)}>
                      Hemen ekleyin
                    </button>
                  )}
                </>
              )}
            </dd>
            <dt>Yakıt</dt>
            <dd>{fuelLabel(rec.fuelType)}</dd>
            <dt>Şanzıman</dt>
            <dd>{rec.transmissionType || '—'}</dd>
            <dt>Kasa tipi</dt>
            <dd>{bodyTypeLabel(rec.bodyType)}</dd>
            {rec.note && (
              <>
                <dt>Not</dt>
                <dd className="rec-pre">{rec.note}</dd>
              </>
            )}
          </dl>
        </section>
        {!owner && !archived && (
          <div className="notice-band" role="note">
            <p>
              <strong>Bu araca müşteri bağlı değil.</strong>
              <br />
              Servis ve teklif açmak için önce müşteri bağlayın.
            </p>
            {access.edit && (
              <button type="button" className="btn btn-primary btn-small" onClick={() => actions.linkCustomer(rec)}>
                Müşteri bağla
              </button>
            )}
          </div>
        )}
        <section className="rec-section" aria-label="İlgili Kayıtlar">
          <h3 className="rec-section-title">İlgili Kayıtlar</h3>
          <dl className="rec-facts">
            <dt>Müşteri</dt>
            <dd>
              {owner ? (
                access.openCustomer ? (
                  <button type="button" className="link-btn" onClick={() => actions.openCustomer(rec)}>
                    {[ownerName(owner), owner.phone ? displayPhone(owner.phone) : null].filter(Boolean).join(' · ')}
                  </button>
                ) : (
                  [ownerName(owner), owner.phone ? displayPhone(owner.phone) : null].filter(Boolean).join(' · ')
                )
              ) : (
                '—'
              )}
            </dd>
            {access.maintenance && (
              <>
                <dt>Bakım Takibi</dt>
                <dd>
                  <button type="button" className="link-btn" onClick={() => actions.openMaintenance(rec)}>
                    Bakım ekranında aç
                  </button>
                </dd>
              </>
            )}
            {access.quoteCreate && (
              <>
                <dt>Teklifler</dt>
                <dd>
                  <button type="button" className="link-btn" onClick={() => actions.openQuotes(rec)}>
                    {quotes.data ? `${quotes.data.length} teklif` : 'Teklifleri aç'}
                  </button>
                </dd>
              </>
            )}
            {access.money && (
              <>
                <dt>Cari (Mali) Görünüm</dt>
                <dd>
                  <button type="button" className="link-btn" onClick={() => actions.openLedger(rec)}>
                    Araç cari görünümü
                  </button>
                </dd>
              </>
            )}
          </dl>
        </section>
        <section className="rec-section" aria-label="Servis Geçmişi">
          <h3 className="rec-section-title">
            Servis Geçmişi <span className="muted">{history.data ? history.data.pagination.total : ''}</span>
          </h3>
          {history.isPending && <p className="muted">Yükleniyor…</p>}
          {history.isError && (
            <div className="rec-section-error" role="alert">
              <span>{problemOf(history.error).status === 403 ? 'Servis geçmişi: yetkiniz yok.' : 'Servis geçmişi okunamadı.'}</span>
              <button type="button" className="btn btn-secondary btn-small" onClick={() => void history.refetch()}>
                Yeniden dene
              </button>
            </div>
          )}
          {history.isSuccess && history.data.items.length === 0 && <p className="muted">Bu araca ait servis kaydı yok.</p>}
          <ul className="rec-list">
            {(history.data?.items ?? []).map((s) => (
              <li key={s.publicId}>
                <button type="button" className="link-btn" onClick={() => actions.openService(s.publicId)}>
                  {s.title}
                </button>
                <span className="muted">{formatDay(s.startedAt ?? s.createdAt)}</span>
                <span className="badge">{statusWord(s.status)}</span>
                {access.money && <span className="num">{s.totalPriceCents == null ? '—' : formatCents(s.totalPriceCents)}</span>}
              </li>
            ))}
          </ul>
        </section>
        {!archived && (access.edit || (access.ownerChange && owner)) && (
          <section className="rec-section" aria-label="Araç yönetimi">
            <h3 className="rec-section-title">Araç yönetimi</h3>
            <div className="rec-row-actions">
              {access.edit && (
                <button type="button" className="btn btn-secondary btn-small" onClick={() => actions.changePlate(rec)}>
                  Plaka Değiştir
                </button>
              )}
              {access.ownerChange && owner && (
                <button type="button" className="btn btn-secondary btn-small" onClick={() => actions.changeOwner(rec)}>
                  Araç Sahibini Değiştir
                </button>
              )}
            </div>
          </section>
        )}
        {access.remove && !archived && (
          <section className="rec-danger">
            <p>Aracın açık servisleri ve açık teklifleri silinir. Kapanmış servisler geçmişte ve raporlarda kalır.</p>
            <button type="button" className="btn btn-danger-outline btn-small" onClick={() => actions.remove(rec)}>
              Aracı Sil
            </button>
          </section>
        )}
      </>
    );
  }

  return (
    <SidePanel
      modal={false}
      title="Araç detayı"
      subtitle={
        v ? (
          <span className="rec-head">
            <PlateBadge plate={v.plateNumber} large />
            <span>
              <strong>{vehicleTitle(v)}</strong>
              <br />
              <span className="muted">{[v.year ?? null, v.currentKm != null ? `${kmText(v.currentKm)} km` : null].filter(Boolean).join(' · ')}</span>
            </span>
          </span>
        ) : undefined
      }
      onClose={onClose}
    >
      <div className="rec-inspector">{body}</div>
    </SidePanel>
  );
}
