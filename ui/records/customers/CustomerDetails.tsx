import { useState } from 'react';
import { isWhatsAppPhone } from '../../foundation/api/documents';
import { problemOf, type Problem } from '../../foundation/api/problem';
import { useServices } from '../../foundation/app/services';
import { formatDay } from '../../foundation/format/dates';
import { formatCents } from '../../foundation/format/money';
import { formatPlate } from '../../foundation/format/plate';
import { statusWord } from '../../foundation/format/status';
import { CopyButton } from '../../foundation/ui/CopyButton';
import { SidePanel } from '../../foundation/ui/SidePanel';
import type { Customer, CustomerVehicleRow } from './api';
import { Avatar } from './CustomerTable';
import { CustomerAccountSection } from './CustomerAccountSection';
import { CustomerMoneySection, StatementButtons } from './CustomerMoneySection';
import { useCustomer, useCustomerQuotes, useCustomerServices, useCustomerVehicles } from './queries';
import { displayPhone, type CustomerAccess } from './rules';

export interface CustomerActions {
  edit: (c: Customer) => void;
  archive: (c: Customer, vehicles: CustomerVehicleRow[] | null) => void;
  restore: (c: Customer) => void;
  addVehicle: (c: Customer) => void;
  startService: (vehiclePublicId: string) => void;
  openVehicles: (c: Customer) => void;
  openVehicle: (v: CustomerVehicleRow) => void;
  openServices: (c: Customer) => void;
  openService: (servicePublicId: string) => void;
  openQuote: (quoteNumber: string, quotePublicId: string) => void;
  newQuote: (c: Customer) => void;
  pay: (servicePublicId: string) => void;
}

interface Props {
  id: string;
  access: CustomerAccess;
  restoring: boolean;
  restoreError: string | null;
  actions: CustomerActions;
  onClose: () => void;
}

const money = (c: number | null | undefined) => formatCents(c);

function SectionFailure({ name, problem, onRetry }: { name: string; problem: Problem; onRetry: () => void }) {
  const forbidden = problem.kind === 'forbidden' || problem.status === 403;
  const text = forbidden ? `${name}: yetkiniz yok.` : `${name} okunamadı.${problem.status === null ? ` ${problem.message}` : ''}`;
  return (
    <div className="rec-section-error" role="alert">
      <span>{text}</span>
      <button type="button" className="btn btn-secondary btn-small" onClick={onRetry}>
        Yeniden dene
      </button>
    </div>
  );
}

function Placeholder() {
  return (
    <div className="rec-bones" aria-busy="true" aria-label="Müşteri yükleniyor">
      {Array.from({ length: 5 }, (_, i) => (
        <span key={i} className="rec-bone" />
      ))}
    </div>
  );
}

export function CustomerDetails({ id, access, restoring, restoreError, actions, onClose }: Props) {
  const { apiWrite, files } = useServices();
  const customer = useCustomer(id);
  const c = customer.data;
  const archived = c ? c.isArchived === true || Boolean(c.archivedAt) || Boolean(c.deletedAt) : false;
  const live = c !== undefined && !archived;
  const vehicles = useCustomerVehicles(id, live);
  const services = useCustomerServices(id, live);
  const quotes = useCustomerQuotes(id, live);

  let body: React.ReactNode;
  if (customer.isPending) body = <Placeholder />;
  else if (customer.isError) {
    const p = problemOf(customer.error);
    const [title, text] =
      p.kind === 'forbidden' || p.status === 403
        ? ['Yetkiniz yok', 'Müşteri bilgilerini görmek için işletme sahibinden yetki isteyin.']
        : p.status === 404
          ? ['Müşteri bulunamadı', 'Bu müşteri başka bir yerde silinmiş olabilir.']
          : ['Müşteri bilgileri yüklenemedi', 'Bağlantınızı kontrol edip yeniden deneyin.'];
    body = (
      <div className="state-block" role="alert">
        <h3>{title}</h3>
        <p>{text}</p>
        <button type="button" className="btn btn-secondary" onClick={() => void customer.refetch()}>
          Yeniden dene
        </button>
      </div>
    );
  } else body = renderContent(customer.data, archived);

  function renderContent(c: Customer, archived: boolean) {
    const deletedAt = c.archivedAt ?? c.deletedAt ?? null;
    const note = (
      <section className="rec-section">
        <h3 className="rec-section-title">Not</h3>
        <p className="rec-pre">{c.note || '—'}</p>
      </section>
    );
    const account = access.money && (
      <CustomerAccountSection
        customerId={c.publicId}
        customerName={c.displayName}
        canCollect={access.payments && !archived}
        canUndo={access.payments}
        onOpenService={actions.openService}
      />
    );
    if (archived) {
      return (
        <>
          <div className="notice-band" role="note">
            <p>
              <strong>Bu müşteri arşivde.</strong>
              <br />
              {`${formatDay(deletedAt)} tarihinde silindi. Geri yüklenince müşteriyle birlikte arşivlenen araçları da listeye döner; daha önce ayrıca silinmiş araçlar dönmez.`}
            </p>
            {access.archive ? (
              <button type="button" className="btn btn-primary btn-small" disabled={restoring} onClick={() => actions.restore(c)}>
                {restoring ? 'Geri yükleniyor…' : 'Müşteriyi Geri Yükle'}
              </button>
            ) : (
              <span className="hint">Geri yükleme için müşteri silme yetkisi gerekir.</span>
            )}
            {restoreError && (
              <p className="field-error" role="alert">
                {restoreError}
              </p>
            )}
          </div>
          {access.money && <StatementButtons customerId={c.publicId} />}
          {note}
          {account}
        </>
      );
    }
    const vehicleRows = vehicles.data ?? [];
    const serviceCount = services.data?.pagination.total ?? 0;
    return (
      <>
        <div className="rec-row-actions">
          {access.edit && (
            <button type="button" className="btn btn-secondary btn-small" onClick={() => actions.edit(c)}>
              Bilgileri Güncelle
            </button>
          )}
          {c.phone && isWhatsAppPhone(c.phone) && <WhatsAppButton phone={c.phone} />}
        </div>
        {access.money && (
          <>
            <CustomerMoneySection customerId={c.publicId} canPay={access.payments && apiWrite !== null} onPay={actions.pay} />
            <StatementButtons customerId={c.publicId} />
          </>
        )}
        {note}
        {account}
        <section className="rec-section" aria-label="Araç Önizlemesi">
          <h3 className="rec-section-title">
            Araç Önizlemesi <span className="muted">{vehicles.data ? vehicleRows.length : ''}</span>
          </h3>
          {vehicles.isPending && <p className="muted">Yükleniyor…</p>}
          {vehicles.isError && <SectionFailure name="Araçlar" problem={problemOf(vehicles.error)} onRetry={() => void vehicles.refetch()} />}
          {vehicles.isSuccess && vehicleRows.length === 0 && (
            <div className="rec-empty-line">
              <span className="muted">Bu müşteriye kayıtlı aktif araç yok.</span>
              {access.vehicleCreate && (
                <button type="button" className="btn btn-secondary btn-small" onClick={() => actions.addVehicle(c)}>
                  İlk aracı ekle
                </button>
              )}
            </div>
          )}
          <ul className="rec-list">
            {vehicleRows.slice(0, 3).map((v) => (
              <li key={v.publicId}>
                <button type="button" className="link-btn rec-plate" onClick={() => actions.openVehicle(v)}>
                  {formatPlate(v.plateNumber)}
                </button>
                <span className="muted">{[[v.brand, v.model].filter(Boolean).join(' '), v.year ?? null, v.currentKm != null ? `${v.currentKm.toLocaleString('tr-TR')} km` : null].filter(Boolean).join(' · ')}</span>
                {access.serviceStart && files && apiWrite && (
                  <button type="button" className="btn btn-ghost btn-small" onClick={() => actions.startService(v.publicId)}>
                    Servis Ekle
                  </button>
                )}
              </li>
            ))}
          </ul>
          {vehicleRows.length > 0 && (
            <div className="rec-row-actions">
              {access.vehicleCreate && (
                <button type="button" className="btn btn-secondary btn-small" onClick={() => actions.addVehicle(c)}>
                  Araç Ekle
                </button>
              )}
              <button type="button" className="link-btn" onClick={() => actions.openVehicles(c)}>
                Tümünü gör
              </button>
            </div>
          )}
        </section>
        <section className="rec-section" aria-label="Servisler">
          <h3 className="rec-section-title">
            Servisler <span className="muted">{services.data ? serviceCount : ''}</span>
          </h3>
          {services.isPending && <p className="muted">Yükleniyor…</p>}
          {services.isError && <SectionFailure name="Servisler" problem={problemOf(services.error)} onRetry={() => void services.refetch()} />}
          {services.isSuccess && services.data.items.length === 0 && <p className="muted">Servis kaydı yok</p>}
          <ul className="rec-list">
            {(services.data?.items ?? []).slice(0, 5).map((s) => (
              <li key={s.publicId}>
                <button type="button" className="link-btn" onClick={() => actions.openService(s.publicId)}>
                  {s.title}
                </button>
                <span className="muted">{[s.vehicle?.plateNumber ? formatPlate(s.vehicle.plateNumber) : null, formatDay(s.startedAt ?? s.createdAt)].filter(Boolean).join(' · ')}</span>
                <span className="badge">{statusWord(s.status)}</span>
                {access.money && <span className="num">{money(s.totalPriceCents)}</span>}
              </li>
            ))}
          </ul>
          {serviceCount > 0 && (
            <button type="button" className="link-btn" onClick={() => actions.openServices(c)}>
              Tümünü gör
            </button>
          )}
        </section>
        <section className="rec-section" aria-label="Teklifler">
          <h3 className="rec-section-title">
            Teklifler <span className="muted">{quotes.data ? quotes.data.length : ''}</span>
          </h3>
          {quotes.isPending && <p className="muted">Yükleniyor…</p>}
          {quotes.isError && <SectionFailure name="Teklifler" problem={problemOf(quotes.error)} onRetry={() => void quotes.refetch()} />}
          {quotes.isSuccess && quotes.data.length === 0 && <p className="muted">Teklif yok</p>}
          <ul className="rec-list">
            {(quotes.data ?? []).map((q) => (
              <li key={q.publicId}>
                <button type="button" className="link-btn" onClick={() => actions.openQuote(q.quoteNumber, q.publicId)}>
                  {q.items[0]?.title || q.note || q.quoteNumber}
                </button>
                <span className="muted">{`${q.quoteNumber} · ${formatDay(q.createdAt)}`}</span>
                <span className="badge">{statusWord(q.status)}</span>
                {access.money && <span className="num">{money(q.totalCents)}</span>}
              </li>
            ))}
          </ul>
          {access.quoteCreate && (
            <button type="button" className="btn btn-secondary btn-small" onClick={() => actions.newQuote(c)}>
              Yeni Teklif
            </button>
          )}
        </section>
        {access.archive && (
          <section className="rec-danger">
            <p>Silinen müşteri aktif listeden kaldırılır, bağlı aktif araçları da kaldırılır. Arşiv’den geri yüklenebilir.</p>
            <button type="button" className="btn btn-danger-outline btn-small" onClick={() => actions.archive(c, vehicles.isSuccess ? vehicles.data : null)}>
              Müşteriyi Sil
            </button>
          </section>
        )}
      </>
    );
  }

  return (
    <SidePanel
      modal={false}
      title="Müşteri detayı"
      subtitle={
        c ? (
          <span className="rec-head">
            <Avatar name={c.displayName} />
            <span>
              <strong>{c.displayName}</strong>
              <br />
              <span className="muted">{c.customerType === 'CORPORATE' ? `Kurumsal · VKN / TCKN ${c.taxIdentityNumber || '—'}` : 'Bireysel'}</span>
              <br />
              {displayPhone(c.phone)}
              {c.phone && <CopyButton text={displayPhone(c.phone)} label="Telefon" />}
              {archived && <span className="badge">Arşivde</span>}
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

function WhatsAppButton({ phone }: { phone: string }) {
  const { documents, apiGet } = useServices();
  const [status, setStatus] = useState<string | null>(null);
  if (!documents) return null;
  const open = async () => {
    setStatus('WhatsApp açılıyor…');
    try {
      let shop: string | null = null;
      if (apiGet) {
        const { getSettings } = await import('../settings/api');
        shop = await getSettings(apiGet)
          .then((s) => s.name)
          .catch(() => null);
      }
      await documents.openWhatsApp(phone, shop);
      setStatus('WhatsApp açıldı.');
    } catch (e) {
      const p = problemOf(e);
      setStatus(p.detail ?? p.message);
    }
  };
  return (
    <span className="rec-wa">
      <button type="button" className="btn btn-secondary btn-small" onClick={() => void open()}>
        WhatsApp
      </button>
      {status && (
        <span className="hint" role="status">
          {status}
        </span>
      )}
    </span>
  );
}
