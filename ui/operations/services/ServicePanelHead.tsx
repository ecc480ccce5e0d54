import { formatDateTime } from '../../foundation/format/dates';
import { formatPlate } from '../../foundation/format/plate';
import { CopyButton } from '../../foundation/ui/CopyButton';
import type { PanelRecord } from './panelModel';
import { PaymentTagView, StatusTag } from './StatusTags';

export function ServicePanelHead({ r }: { r: PanelRecord }) {
  return (
    <div className="svc-head">
      <div className="svc-head-top">
        {r.partJob ? (
          <span className="svc-plate svc-plate-part">{r.plate}</span>
        ) : (
          <span className="svc-plate">
            <span className="svc-plate-tr">TR</span>
            {formatPlate(r.plate === '—' ? null : r.plate)}
          </span>
        )}
        <div className="svc-head-who">
          <strong>{r.customer || '—'}</strong>
          <span className="svc-muted">{r.partJob ? 'Parça işi' : r.vehicle || '—'}</span>
        </div>
      </div>
      <div className="svc-head-tags">
        <StatusTag status={r.status} />
        {r.status !== 'CANCELLED' && <PaymentTagView tag={r.paymentStatus} />}
        <span className="svc-head-number">
          Servis no <span className="mono">{r.serviceNumber}</span>
          <CopyButton text={r.serviceNumber} label="Servis no" />
        </span>
      </div>
      {r.cancel && (
        <p className="svc-cancelled" role="note">
          Bu servis iptal edildi.
          {` Neden: ${r.cancel.reason} · ${formatDateTime(r.cancel.at)}. Kayıt geçmiş ve denetim için korunur; değiştirilemez.`}
        </p>
      )}
    </div>
  );
}
