import { formatDateTime } from '../../foundation/format/dates';
import { formatPhone } from '../../foundation/format/phone';
import { CopyButton } from '../../foundation/ui/CopyButton';
import type { PanelRecord } from './panelModel';

const kmText = (km: number | null) => (km === null ? '—' : `${km.toLocaleString('tr-TR')} km`);

export function ServiceFacts({ r }: { r: PanelRecord }) {
  return (
    <dl className="svc-facts">
      {r.partJob ? (
        <>
          <dt>Parça türü</dt>
          <dd>{r.partType}</dd>
          <dt>Getiren</dt>
          <dd>{r.broughtByName}</dd>
          <dt>Getiren telefonu</dt>
          <dd>{r.broughtByPhone ? formatPhone(r.broughtByPhone) : '—'}</dd>
        </>
      ) : (
        <>
          <dt>Telefon</dt>
          <dd>
            {r.phone ? (
              <>
                {formatPhone(r.phone)} <CopyButton text={r.phone} label="Telefon" />
              </>
            ) : (
              '—'
            )}
          </dd>
          <dt>Giriş Kilometresi</dt>
          <dd>{kmText(r.km)}</dd>
        </>
      )}
      <dt>İşlem Türü</dt>
      <dd>{r.serviceType || '—'}</dd>
      <dt>Servis Başlangıcı</dt>
      <dd>{formatDateTime(r.openedAt)}</dd>
      <dt>Geliş nedeni</dt>
      <dd className="svc-pre">{r.reason}</dd>
    </dl>
  );
}
