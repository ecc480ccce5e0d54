import { useEffect, useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { isWhatsAppPhone } from '../../foundation/api/documents';
import { useServices } from '../../foundation/app/services';
import { formatDateTime, formatDay } from '../../foundation/format/dates';
import { formatPhone } from '../../foundation/format/phone';
import { formatPlate } from '../../foundation/format/plate';
import { SidePanel } from '../../foundation/ui/SidePanel';
import { useToast } from '../../foundation/ui/Toasts';
import type { MaintenanceAccess } from './access';
import type { MaintenancePeriod } from './api';
import { usePeriod } from './queries';
import { dotted, METHOD_LABELS, OUTCOME_LABELS, remainingText, statusBadge, whatsAppMaintenance } from './rules';

export interface DetailsActions {
  edit: (p: MaintenancePeriod) => void;
  contact: (p: MaintenancePeriod) => void;
  close: (p: MaintenancePeriod) => void;
  start: (p: MaintenancePeriod) => void;
  openVehicle: (p: MaintenancePeriod) => void;
  openCustomer: (p: MaintenancePeriod) => void;
  openService: (publicId: string) => void;
  /** The period is gone: refresh everything. */
  gone: () => void;
}

const serviceLine = (s: { title: string; serviceType: string | null }) => (s.serviceType && s.serviceType !== s.title ? `${s.title} · ${s.serviceType}` : s.title);

/** Copies the phone as it is shown and says so in a toast, since the panel has no room for it. */
function CopyPhone({ phone }: { phone: string }) {
  const toast = useToast();
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(phone);
      toast(`Telefon kopyalandı: ${phone}`);
    } catch {
      toast({ text: 'Telefon kopyalanamadı.', tone: 'bad' });
    }
  };
  return (
    <button type="button" className="btn btn-secondary btn-small" onClick={() => void copy()}>
      Kopyala
    </button>
  );
}

function WhatsAppLine({ period }: { period: MaintenancePeriod }) {
  const { documents } = useServices();
  const [status, setStatus] = useState<string | null>(null);
  const phone = period.customer?.phone ?? null;
  if (!documents || !phone || !isWhatsAppPhone(phone)) return null;
  const maintenance = whatsAppMaintenance(period.vehicle.plateNumber, period.nextMaintenanceDate);
  const open = async () => {
    setStatus('WhatsApp açılıyor…');
    try {
      await documents.openWhatsApp(phone, null, maintenance ?? undefined);
      setStatus(maintenance ? "WhatsApp açıldı. Mesajı WhatsApp'ta siz gönderirsiniz." : "WhatsApp genel mesajla açıldı. Mesajı WhatsApp'ta siz gönderirsiniz.");
    } catch (e) {
      const p = problemOf(e);
      setStatus(p.detail ?? p.message);
    }
  };
  return (
    <>
      <button type="button" className="btn btn-secondary btn-small" onClick={() => void open()}>
        WhatsApp
      </button>
      {!maintenance && <p className="hint">Bu plaka için bakım metni yazılamıyor; WhatsApp genel mesaj açılır.</p>}
      {status && (
        <p className="hint" role="status">
          {status}
        </p>
      )}
    </>
  );
}

export function PeriodDetails({ id, access, writable, starting, closedNotice, actions, onClose }: { id: string; access: MaintenanceAccess; writable: boolean; starting: boolean; closedNotice: boolean; actions: DetailsActions; onClose: () => void }) {
  const read = usePeriod(id);
  const { files } = useServices();
  const period = read.data;
  const problem = read.error ? problemOf(read.error) : null;
  const missing = problem?.kind === 'http' && problem.status === 404;
  const gone = actions.gone;
  useEffect(() => {
    if (missing) gone();
  }, [missing, gone]);

  let body;
  if (read.isPending) {
    body = (
      <div aria-busy="true">
        {[0, 1, 2, 3].map((i) => (
          <div key={i} className="placeholder-line" />
        ))}
      </div>
    );
  } else if (missing) {
    body = (
      <div className="notice-band" role="alert">
        <p>
          <strong>Bakım dönemi bulunamadı.</strong> Araç silinmiş olabilir; aracı silmek bakım kayıtlarını da kaldırır. Liste yenilendi.
        </p>
        <button type="button" className="btn btn-secondary" onClick={onClose}>
          Paneli kapat
        </button>
      </div>
    );
  } else if (problem || !period) {
    body = (
      <div className="notice-band" role="alert">
        <p>
          <strong>{problem?.kind === 'forbidden' ? 'Yetkiniz yok' : 'Bakım bilgileri yüklenemedi'}</strong> {problem?.kind === 'network' || problem?.kind === 'offline' ? 'Bağlantınızı kontrol edip yeniden deneyin.' : (problem?.message ?? '')}
        </p>
        <button type="button" className="btn btn-secondary" onClick={() => void read.refetch()}>
          Yeniden dene
        </button>
      </div>
    );
  } else {
    const active = period.status === 'active';
    const remaining = remainingText(period);
    const badge = statusBadge(period);
    const contacts = period.contacts ?? [];
    body = (
      <div className="mnt-details">
        {closedNotice && (
          <div className="notice-band" role="status">
            <p>
              <strong>Kapatılmış bakım dönemi değiştirilemez.</strong> Bu dönem başka bir yerde kapatıldı. Panel yenilendi.
            </p>
          </div>
        )}
        <section>
          <h3>Sonraki bakım</h3>
          <p>
            <strong>{dotted(period.nextMaintenanceDate)}</strong> {active && <span className={remaining.late ? 'mnt-late' : ''}>{remaining.text}</span>}
          </p>
          {active && access.manage && writable && (
            <button type="button" className="btn btn-secondary btn-small" onClick={() => actions.edit(period)}>
              Bakımı Düzenle
            </button>
          )}
        </section>
        <section>
          <h3>Kayıtlar</h3>
          {period.completedService || period.sourceService ? (
            <ul className="mnt-links">
              {period.completedService && (
                <li>
                  Tamamlanan servis:{' '}
                  <button type="button" className="link-btn" onClick={() => actions.openService(period.completedService!.publicId)}>
                    {serviceLine(period.completedService)}
                  </button>
                </li>
              )}
              {period.sourceService && (
                <li>
                  İlgili servis:{' '}
                  <button type="button" className="link-btn" onClick={() => actions.openService(period.sourceService!.publicId)}>
                    {serviceLine(period.sourceService)}
                  </button>
                </li>
              )}
            </ul>
          ) : (
            <p className="muted">Bağlı servis yok · Manuel takip</p>
          )}
        </section>
        <section>
          <h3>İletişim</h3>
          {period.customer ? (
            <>
              <p>
                {access.customer ? (
                  <button type="button" className="link-btn" onClick={() => actions.openCustomer(period)}>
                    {period.customer.fullName}
                  </button>
                ) : (
                  period.customer.fullName
                )}{' '}
                {period.customer.phone ? formatPhone(period.customer.phone) : 'Telefon kayıtlı değil'}
              </p>
              {period.customer.phone ? (
                <div className="rec-row-actions">
                  <CopyPhone phone={formatPhone(period.customer.phone)} />
                  <WhatsAppLine period={period} />
                </div>
              ) : (
                access.customer && (
                  <button type="button" className="btn btn-secondary btn-small" onClick={() => actions.openCustomer(period)}>
                    Müşteriyi aç
                  </button>
                )
              )}
            </>
          ) : (
            <>
              <p>
                <strong>Müşteri yok</strong> Bu araca müşteri bağlı değil.
              </p>
              {access.vehicle && (
                <button type="button" className="btn btn-secondary btn-small" onClick={() => actions.openVehicle(period)}>
                  Aracı aç
                </button>
              )}
            </>
          )}
        </section>
        <section>
          <h3>
            İletişim geçmişi <span className="muted">{contacts.length}</span>
          </h3>
          {contacts.length === 0 ? (
            <p className="muted">Henüz iletişim kaydı yok. Sonuç kaydedilince burada görünür.</p>
          ) : (
            <ul className="mnt-contacts">
              {contacts.map((c) => (
                <li key={c.publicId}>
                  <strong>{OUTCOME_LABELS[c.outcome]}</strong>
                  <span className="muted">
                    {formatDateTime(c.createdAt)} · {METHOD_LABELS[c.method]} · {c.createdByName ?? '—'}
                  </span>
                </li>
              ))}
            </ul>
          )}
        </section>
        {!active && (
          <div className="notice-band" role="status">
            <p>
              <strong>Bu dönem kapalı.</strong> {badge.label} · {formatDay(period.closedAt)}. Kapatılmış bakım dönemi değiştirilemez.
            </p>
          </div>
        )}
      </div>
    );
  }

  const active = period?.status === 'active';
  const badge = period ? statusBadge(period) : null;
  return (
    <SidePanel
      modal={false}
      title={
        period ? (
          <span className="mnt-head">
            {access.vehicle ? (
              <button type="button" className="link-btn mnt-plate" onClick={() => actions.openVehicle(period)}>
                {formatPlate(period.vehicle.plateNumber)}
              </button>
            ) : (
              <span className="mnt-plate">{formatPlate(period.vehicle.plateNumber)}</span>
            )}
            {badge && <span className={`svc-tag tone-${badge.tone}`}>{badge.label}</span>}
          </span>
        ) : (
          'Bakım detayı'
        )
      }
      subtitle={period ? [period.vehicle.brand, period.vehicle.model, period.vehicle.year].filter(Boolean).join(' ') || 'Araç' : undefined}
      onClose={onClose}
      footer={
        period && active ? (
          <>
            {access.start && writable && files !== null && (
              <button type="button" className="btn btn-secondary" disabled={starting} onClick={() => actions.start(period)}>
                Servis Başlat
              </button>
            )}
            {access.write && writable && (
              <button type="button" className="btn btn-secondary" onClick={() => actions.contact(period)}>
                İletişim Sonucu
              </button>
            )}
            {access.manage && writable && (
              <button type="button" className="btn btn-primary" onClick={() => actions.close(period)}>
                Dönemi Kapat
              </button>
            )}
          </>
        ) : undefined
      }
    >
      <div aria-label="Bakım detayı">{body}</div>
    </SidePanel>
  );
}
