import { useState } from 'react';
import { composeWriteMessage, isNoAnswer } from '../../foundation/api/outcome';
import { problemOf, type Problem } from '../../foundation/api/problem';
import { asKurus, formatMoney } from '../../foundation/format/money';
import { formatPhone } from '../../foundation/format/phone';
import { formatPlate } from '../../foundation/format/plate';
import { CopyButton } from '../../foundation/ui/CopyButton';
import { ProblemView } from '../../foundation/ui/ProblemView';
import { SidePanel } from '../../foundation/ui/SidePanel';
import { Spinner } from '../../foundation/ui/Spinner';
import { useToast } from '../../foundation/ui/Toasts';
import { ServiceActions, type ActionHandlers } from '../services/ServiceActions';
import type { Quote } from './api';
import { DeleteQuoteDialog } from './DeleteQuoteDialog';
import { DetachQuoteDialog } from './DetachQuoteDialog';
import { useApproveQuote } from './mutations';
import { useProfitPercent, useQuote } from './queries';
import { breakdownOf, footOf, isLinked, lineTotal, panelBlocker, profitOf, quoteView, rightsOn, sortedLines, type FootAction, type QuoteAccess } from './quoteRules';
import { QuoteStatusTag } from './QuoteStatusTag';
import { RejectQuoteDialog } from './RejectQuoteDialog';
import { useQuoteDocuments } from './useQuoteDocuments';

const money = (cents: number | null | undefined) => (typeof cents === 'number' ? formatMoney(asKurus(cents) ?? asKurus(0)!) : '—');

const LABELS: Record<FootAction, string> = {
  goService: 'Servise Git',
  detach: 'Teklifi Servisten Kaldır',
  delete: 'Sil',
  approve: 'Teklifi Onayla',
  start: 'Servis Başlat',
  edit: 'Teklifi Düzenle',
  duplicate: 'Teklifi Çoğalt',
  reject: 'Teklifi İptal Et',
};

/** A phone shown as 0 and ten digits in groups; any other form as it stands. */
function phoneText(phone: string): string {
  return phone.startsWith('+90') && phone.length === 13 ? `0${formatPhone(phone).replace(/^\+90\s*/, '')}` : formatPhone(phone);
}

export interface QuotePanelProps {
  id: string;
  access: QuoteAccess;
  /** Writes can be sent (the program, or the in-memory sample). */
  canWrite: boolean;
  files: boolean;
  onEdit: (q: Quote) => void;
  onDuplicate: (q: Quote) => void;
  onStart: (q: Quote) => void;
  onGoService: (servicePublicId: string) => void;
  onDeleted: (q: Quote) => void;
  onClose: () => void;
}

type Notice = { kind: 'moved' } | { kind: 'unanswered' } | { kind: 'failed'; text: string } | null;

export function QuotePanel(p: QuotePanelProps) {
  const live = useQuote(p.id);
  const quote = live.data ?? null;
  const toast = useToast();
  const profit = useProfitPercent();
  const approve = useApproveQuote();
  const [notice, setNotice] = useState<Notice>(null);
  const [approvedAt, setApprovedAt] = useState<string | null>(null);
  const [dialog, setDialog] = useState<'reject' | 'delete' | 'detach' | null>(null);
  const docs = useQuoteDocuments(quote, p.access.pdf);

  const reread = () => {
    setNotice(null);
    void live.refetch();
  };

  if (!quote) {
    return (
      <SidePanel title="Teklif" onClose={p.onClose} modal={false}>
        {live.isError ? (
          <ProblemView problem={problemOf(live.error)} onRetry={() => void live.refetch()} />
        ) : (
          <div className="screen-loading" role="status">
            <Spinner />
            <span>Teklif okunuyor…</span>
          </div>
        )}
      </SidePanel>
    );
  }

  const v = quoteView(quote);
  const rights = rightsOn(quote, p.access, p.files);
  const writeRights = p.canWrite ? rights : { ...rights, write: false, decide: false, delete: false };
  const foot = footOf(quote, writeRights, p.access);
  const breakdown = breakdownOf(quote);
  const est = profitOf(quote, profit.percent);
  const blocker = panelBlocker(quote, writeRights);
  const lines = sortedLines(quote);

  const runApprove = () => {
    setNotice(null);
    approve.submit(quote.publicId, {
      onSuccess: (answer) => {
        setApprovedAt(quote.updatedAt);
        toast(`Teklif onaylandı: ${answer.quoteNumber}`);
      },
      onError: (e) => {
        const pr: Problem = problemOf(e);
        if (pr.kind === 'http' && pr.status === 409 && pr.code !== 'QUOTE_LINKED') setNotice({ kind: 'moved' });
        else if (isNoAnswer(pr)) setNotice({ kind: 'unanswered' });
        else setNotice({ kind: 'failed', text: composeWriteMessage(pr) });
      },
    });
  };

  const handlers: ActionHandlers = {};
  const act: Record<FootAction, () => void> = {
    goService: () => quote.servicePublicId && p.onGoService(quote.servicePublicId),
    detach: () => setDialog('detach'),
    delete: () => setDialog('delete'),
    approve: runApprove,
    start: () => p.onStart(quote),
    edit: () => p.onEdit(quote),
    duplicate: () => p.onDuplicate(quote),
    reject: () => setDialog('reject'),
  };
  // The panel's actions reuse the services panel's buttons and menu; they are keyed by name.
  const asState = (a: FootAction) => ({ action: a as never, label: LABELS[a], disabledHint: null });
  for (const a of [...(foot.primary ? [foot.primary] : []), ...foot.menu]) (handlers as Record<string, () => void>)[a] = act[a];
  const approveBusy = approve.isPending || approvedAt === quote.updatedAt;

  return (
    <SidePanel
      title={
        <span className="quote-head-title">
          {quote.quoteNumber} <CopyButton text={quote.quoteNumber} label="Teklif no" />
        </span>
      }
      subtitle={
        <span className="quote-head-sub">
          <QuoteStatusTag status={quote.status} label={quote.statusLabel} /> {v.day}
          {v.validity ? ` · ${v.validity}` : ''}
        </span>
      }
      onClose={p.onClose}
      modal={false}
      footer={
        <div className="svc-foot">
          {foot.primary === 'approve' ? (
            <div className="svc-actions">
              <button type="button" className="btn btn-primary" disabled={approveBusy} onClick={runApprove}>
                {approve.isPending && <Spinner />}
                {approve.isPending ? 'Onaylanıyor…' : 'Teklifi Onayla'}
              </button>
              <ServiceActions foot={[]} menu={foot.menu.map(asState)} handlers={handlers} />
            </div>
          ) : (
            <ServiceActions foot={foot.primary ? [asState(foot.primary)] : []} menu={foot.menu.map(asState)} handlers={handlers} />
          )}
          {foot.note && <p className="hint">{foot.note}</p>}
        </div>
      }
    >
      <div className="quote-panel">
        {notice?.kind === 'moved' && (
          <div className="notice-band" role="alert">
            <p>
              <strong>Teklif durumu değişti. Güncel bilgileri yeniden yükleyin.</strong> Teklif başka bir yerde onaylanmış ya da iptal edilmiş olabilir.
            </p>
            <button type="button" className="btn btn-secondary btn-small" onClick={reread}>
              Yeniden yükle
            </button>
          </div>
        )}
        {notice?.kind === 'unanswered' && (
          <div className="notice-band" role="alert">
            <p>
              <strong>Yanıt alınamadı. Kayıt yapılmış olabilir.</strong> Teklifin durumunu görmek için yeniden yükleyin; onaylanmadıysa yeniden deneyin.
            </p>
            <button type="button" className="btn btn-secondary btn-small" onClick={reread}>
              Yeniden yükle
            </button>
          </div>
        )}
        {notice?.kind === 'failed' && (
          <p className="form-error" role="alert">
            {notice.text}
          </p>
        )}
        {blocker && (
          <div className="notice-band" role="note">
            <p>
              <strong>Bu teklif buradan düzenlenemiyor.</strong> {blocker.text}
            </p>
            {blocker.rows.length > 0 && (
              <ul>
                {blocker.rows.map((r) => (
                  <li key={r}>{r}</li>
                ))}
              </ul>
            )}
            <p>{blocker.tail}</p>
          </div>
        )}
        {(docs.canPdf || docs.canWa) && (
          <section className="quote-docs" aria-label="Belgeler">
            {docs.canPdf && (
              <button type="button" className="btn btn-secondary btn-small" onClick={() => docs.savePdf()}>
                PDF'yi Kaydet
              </button>
            )}
            {docs.canWa && (
              <button type="button" className="btn btn-secondary btn-small" onClick={docs.openWhatsApp}>
                WhatsApp
              </button>
            )}
            {docs.pdf && (
              <p className={`ws-status ${docs.pdf.bad ? 'is-bad' : ''}`} role="status">
                {docs.pdf.text}{' '}
                {docs.pdf.retry && (
                  <button type="button" className="link-btn" onClick={() => docs.savePdf()}>
                    Yeniden dene
                  </button>
                )}
              </p>
            )}
            {docs.wa && (
              <p className="ws-status is-bad" role="status">
                {docs.wa.text}
              </p>
            )}
          </section>
        )}
        <dl className="quote-facts">
          <dt>Müşteri</dt>
          <dd className={v.realCustomer ? '' : 'svc-muted'}>{v.customer}</dd>
          <dt>Telefon</dt>
          <dd>
            {v.phone ? (
              <>
                {phoneText(v.phone)} <CopyButton text={phoneText(v.phone)} label="Telefon" />
              </>
            ) : (
              '—'
            )}
          </dd>
          <dt>Plaka</dt>
          <dd>{v.plate ? formatPlate(v.plate) : '—'}</dd>
          <dt>Araç</dt>
          <dd className={v.realVehicle ? '' : 'svc-muted'}>{v.vehicle || '—'}</dd>
        </dl>
        <section aria-label="İşlemler">
          <h3>{`İşlemler · ${lines.length}`}</h3>
          <table className="table quote-lines">
            <thead>
              <tr>
                <th>İşlem / Parça Adı</th>
                <th className="num">Adet</th>
                <th className="num">Birim Fiyat</th>
                <th className="num">Tutar</th>
              </tr>
            </thead>
            <tbody>
              {lines.map((l, i) => (
                <tr key={l.publicId ?? i}>
                  <td>
                    {l.title}
                    <span className="svc-muted">
                      {` ${l.lineKind === 'PART' ? 'Parça' : 'İşlem'}`}
                      {l.lineKind === 'PART' && l.offStockCostMissing && quote.costsVisible ? ' · Alış eksik' : ''}
                    </span>
                  </td>
                  <td className="num">{l.quantityLabel}</td>
                  <td className="num">{breakdown ? money(l.unitAmountCents) : '—'}</td>
                  <td className="num">{breakdown ? money(lineTotal(l)) : '—'}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </section>
        {breakdown && (
          <dl className="quote-totals">
            <dt>İşlemler</dt>
            <dd>{money(breakdown.operations)}</dd>
            <dt>Parçalar</dt>
            <dd>{money(breakdown.parts)}</dd>
            <dt>İşçilik Ücreti</dt>
            <dd>{money(breakdown.labor)}</dd>
            <dt>İşçilik İskontosu</dt>
            <dd>{`−${money(breakdown.discount)}`}</dd>
            <dt>{breakdown.vatLabel}</dt>
            <dd>{breakdown.vatShown === null ? 'eklenmedi' : money(breakdown.vatShown)}</dd>
            <dt className="strong">Toplam Tutar</dt>
            <dd className="strong" data-testid="quote-total">
              {money(breakdown.total)}
            </dd>
          </dl>
        )}
        <section aria-label="İşletme içi" className="quote-internal">
          <h3>İşletme içi</h3>
          {quote.costsVisible ? (
            <dl className="quote-totals">
              <dt>Maliyet</dt>
              <dd>{est ? money(est.cost) : '—'}</dd>
              <dt>Kâr</dt>
              <dd className={est && est.profit >= 0 ? 'is-good' : ''}>{est ? money(est.profit) : '—'}</dd>
            </dl>
          ) : (
            <p className="svc-muted">Maliyetler bu hesapta gizli.</p>
          )}
        </section>
        <section aria-label="Teklif notu">
          <h3>Teklif notu · PDF'te görünür</h3>
          <p>{quote.note?.trim() || '—'}</p>
        </section>
        {isLinked(quote) && (
          <p className="notice-band" role="note">
            Bu tekliften servis açıldı. {quote.serviceNumber ?? ''}
          </p>
        )}
      </div>
      {dialog === 'reject' && (
        <RejectQuoteDialog
          quote={quote}
          onClose={() => setDialog(null)}
          onDone={() => {
            setDialog(null);
            toast(`Teklif iptal edildi: ${quote.quoteNumber}`);
          }}
        />
      )}
      {dialog === 'delete' && (
        <DeleteQuoteDialog
          quote={quote}
          rereading={live.isFetching}
          onClose={() => setDialog(null)}
          onDone={() => {
            setDialog(null);
            toast(`Teklif silindi: ${quote.quoteNumber}`);
            p.onDeleted(quote);
          }}
        />
      )}
      {dialog === 'detach' && quote.servicePublicId && (
        <DetachQuoteDialog
          servicePublicId={quote.servicePublicId}
          onClose={() => setDialog(null)}
          onDone={() => {
            setDialog(null);
            toast('Teklif servisten kaldırıldı.');
          }}
        />
      )}
    </SidePanel>
  );
}
