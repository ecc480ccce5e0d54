import { useEffect, useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { isWhatsAppPhone } from '../../foundation/api/documents';
import { formatPlate } from '../../foundation/format/plate';
import { ProblemView } from '../../foundation/ui/ProblemView';
import { SidePanel } from '../../foundation/ui/SidePanel';
import { Spinner } from '../../foundation/ui/Spinner';
import type { Service } from './api';
import type { ServiceAccess } from './access';
import { demoServiceRecord } from './demo';
import { panelActions, photosOf, toPanelRecord } from './panelModel';
import { useService } from './queries';
import { ServiceActions, type ActionHandlers } from './ServiceActions';
import { ServiceFacts } from './ServiceFacts';
import { ServiceMoney } from './ServiceMoney';
import { ServiceNotes } from './ServiceNotes';
import { ServicePanelHead } from './ServicePanelHead';
import { ServicePhotos } from './ServicePhotos';
import { workspaceSections } from './workspaceSections';
import { useFormRequests } from './useFormRequests';
import { usePaymentState } from '../service-payments/queries';
import { useServiceDocuments } from '../service-payments/useServiceDocuments';
import { useLinkedQuote } from './linkedQuote';
import { amountsBlocker } from '../service-amounts/blockers';
import { ServiceAmountsSection } from '../service-amounts/ServiceAmountsSection';

export interface ServicePanelProps {
  id: string;
  demo: boolean;
  access: ServiceAccess;
  canWrite: boolean;
  inHome?: boolean;
  /** The part job just asked for already existed; the service answered with that one. */
  replayed?: boolean;
  /** Actions the host screen carries out for the record shown. */
  handlers: (record: Service) => ActionHandlers;
  onClose: () => void;
}

function usePanelWidth(): boolean {
  const [wide, setWide] = useState(false);
  useEffect(() => {
    const panel = document.querySelector('.side-panel');
    if (!panel) return;
    const watch = new ResizeObserver(() => setWide(panel.clientWidth >= 700));
    watch.observe(panel);
    return () => watch.disconnect();
  }, []);
  return wide;
}

export function ServicePanel(p: ServicePanelProps) {
  const live = useService(p.demo ? null : p.id);
  const record = p.demo ? (demoServiceRecord(p.id) ?? null) : (live.data ?? null);
  const wide = usePanelWidth();
  const linked = useLinkedQuote(record);
  const payments = usePaymentState(p.id, p.access.money && record !== null && record.status !== 'CANCELLED');
  const requests = useFormRequests();
  const docs = useServiceDocuments(record);

  let body: React.ReactNode;
  let footer: React.ReactNode = null;
  let title: React.ReactNode = 'Servis';
  if (!record) {
    body = live.isError ? (
      <ProblemView problem={problemOf(live.error)} onRetry={() => void live.refetch()} />
    ) : p.demo ? (
      <ProblemView problem={{ kind: 'http', status: 404, message: 'Servis bulunamadı.' }} />
    ) : (
      <div className="screen-loading" role="status">
        <Spinner />
        <span>Servis okunuyor…</span>
      </div>
    );
  } else {
    const r = toPanelRecord(record);
    title = r.partJob ? r.partType : r.title;
    const cancelled = r.status === 'CANCELLED';
    const actions = panelActions(
      { status: r.status, quoteId: r.quoteId, partJob: r.partJob, remainingCents: r.remainingCents },
      {
        access: p.access,
        canWrite: p.canWrite,
        phoneOk: r.phone !== null && isWhatsAppPhone(r.phone),
        linkedQuote: linked.state === 'found' || linked.state === 'none' ? 'found' : linked.state,
        amountsBlocked: amountsBlocker(record) !== null,
        inHome: p.inHome === true,
      },
    );
    const Payments = workspaceSections.payments;
    const changed = () => void live.refetch();
    body = (
      <div className="svc-panel">
        {p.replayed && (
          <p className="notice-band" role="status">
            Bu parça işi daha önce açılmış: yeni kayıt açılmadı.
          </p>
        )}
        <ServicePanelHead r={r} />
        <ServiceFacts r={r} />
        {!cancelled && <ServiceMoney r={r} wide={wide} money={p.access.money} payments={payments.data?.paymentRows ?? null} />}
        {/* The sample workshop keeps amounts and payments in memory, so demo mode edits them too. */}
        {p.access.edit && (p.canWrite || p.demo) && <ServiceAmountsSection record={record} />}
        {!cancelled && Payments && <Payments record={record} access={p.access} onChanged={changed} />}
        <ServicePhotos section="Servis Açılışı Fotoğrafları" photos={photosOf(record, 'BEFORE_SERVICE')} />
        <ServicePhotos section="Servis Çıkışı Fotoğrafları" photos={photosOf(record, 'AFTER_SERVICE')} />
        <ServiceNotes r={r} />
      </div>
    );
    // The forms of other screens are asked for through the shell, as the palette asks for them.
    const vehicleId = record.vehiclePublicId;
    const handlers: ActionHandlers = {
      ...p.handlers(record),
      ...(linked.state === 'found' ? { viewQuote: () => requests.openQuote(linked.quote.publicId) } : { viewQuote: () => undefined }),
      whatsapp: docs.openWhatsApp,
      addQuote: () => requests.addQuote((r.partJob ? record.customer?.publicId : record.vehicle?.customer?.publicId) ?? null, r.partJob ? null : vehicleId),
      ...(vehicleId && !r.partJob ? { reminder: () => requests.addReminder(vehicleId, formatPlate(r.plate)) } : {}),
    };
    footer = cancelled ? null : (
      <div className="svc-foot">
        {/* The foot's payment and document buttons belong to the payments section above. */}
        <ServiceActions foot={actions.foot.filter((a) => a.action !== 'whatsapp')} menu={actions.menu} handlers={handlers} />
        {docs.wa && (
          <p className={`ws-status ${docs.wa.bad ? 'is-bad' : ''}`} role="status">
            {docs.wa.text}
          </p>
        )}
      </div>
    );
  }
  return (
    <SidePanel title={title} onClose={p.onClose} footer={footer} modal={false}>
      {body}
    </SidePanel>
  );
}
