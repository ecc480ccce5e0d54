import { useEffect, useRef, useState } from 'react';
import { isNoAnswer, isRetryableTransport, wrapProblem } from '../../foundation/api/outcome';
import { problemOf, type Problem } from '../../foundation/api/problem';
import { useServices } from '../../foundation/app/services';
import { useWriteAction } from '../../foundation/app/useWriteAction';
import { FormPanel } from '../../foundation/ui/FormPanel';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { StatusMark } from '../../foundation/ui/StatusMark';
import { Spinner } from '../../foundation/ui/Spinner';
import { getServiceRecord } from '../service-amounts/api';
import { AmountsForm } from '../service-amounts/AmountsForm';
import { editModeOf } from '../service-amounts/blockers';
import { useServiceClients } from '../service-amounts/clients';
import { customerOf, plateOf } from '../service-amounts/recordLabels';
import { isPartJob, type Service } from '../services/api';
import { photosOf } from '../services/panelModel';
import { ServicePhotos } from '../services/ServicePhotos';
import { AssignCustomerForm } from '../services/AssignCustomerForm';
import { useToast } from '../../foundation/ui/Toasts';
import { completeService, getServiceDraft, LEGACY_CATEGORIES, SERVICE_CATEGORIES, type CompleteBody, type ServiceDraft } from './api';
import { completionPlan } from './completionPlan';
import { money } from './paymentRules';
import { useExitPhotos } from './useExitPhotos';

const HELD_NOTE =
  'Servisi tamamlama isteğinin yanıtı alınamadı. Servis tamamlanmışsa bu pencere kendiliğinden kapanır. Kapanmazsa aynı isteği Servisi Tamamla ile yeniden gönderebilirsiniz; istek aynı satırlarla ve aynı kimlikle gider. Yeniden gönderim reddedilirse bu pencereyi kapatıp servis listesine bakın.';
const ALL_CATEGORIES: readonly string[] = [...SERVICE_CATEGORIES, ...LEGACY_CATEGORIES];

type Read = { kind: 'reading'; again: boolean } | { kind: 'failed'; again: boolean } | { kind: 'ready' };

function presetCategory(r: Service, d: ServiceDraft | null): string {
  const fromDraft = d && typeof d.completionDraft === 'object' && d.completionDraft !== null ? (d.completionDraft as Record<string, unknown>).serviceCategory : undefined;
  for (const c of [r.serviceCategory, fromDraft, r.serviceType]) {
    if (typeof c === 'string' && ALL_CATEGORIES.includes(c)) return c;
  }
  return '';
}

function sums(r: Service) {
  let ops = 0;
  let parts = 0;
  for (const l of r.items) {
    if (l.lineKind === 'PART') parts += l.lineChargeCents ?? 0;
    else ops += l.lineChargeCents ?? 0;
  }
  return { ops, parts, total: r.finalTotalCents ?? r.totalPriceCents ?? 0 };
}

export interface CompletionFormProps {
  record: Service;
  onClose: () => void;
  /** The record as completed; the caller offers the next steps. */
  onDone: (record: Service) => void;
}

export function CompletionForm({ record: initial, onClose, onDone }: CompletionFormProps) {
  const clients = useServiceClients();
  const { files, apiWrite } = useServices();
  const toast = useToast();
  const [record, setRecord] = useState(initial);
  const [draft, setDraft] = useState<ServiceDraft | null>(null);
  const [read, setRead] = useState<Read>({ kind: 'reading', again: false });
  const [category, setCategory] = useState(initial.serviceCategory && ALL_CATEGORIES.includes(initial.serviceCategory) ? initial.serviceCategory : '');
  const [requestId] = useState(() => crypto.randomUUID().toLowerCase());
  const [heldBody, setHeldBody] = useState<CompleteBody | null>(null);
  const held = heldBody !== null;
  const [asking, setAsking] = useState(false);
  const [problem, setProblem] = useState<Problem | null>(null);
  const [submitted, setSubmitted] = useState(false);
  const [editingAmounts, setEditingAmounts] = useState(false);
  const [assigning, setAssigning] = useState(false);
  const [gone, setGone] = useState(false);
  const seq = useRef(0);
  const alive = useRef(true);
  const categoryTouched = useRef(false);
  useEffect(() => () => void (alive.current = false), []);

  const complete = useWriteAction({ mutationFn: (body: CompleteBody) => completeService(clients.write, record.publicId, body) });
  const partJob = isPartJob(record);
  const photos = useExitPhotos(record, () => reread());

  const adopt = (r: Service, d: ServiceDraft | null) => {
    if (r.status === 'COMPLETED' && r.completionClientRequestId === requestId) {
      onDone(r);
      return;
    }
    setRecord(r);
    setDraft(d);
    setGone(r.status !== 'IN_PROGRESS');
    if (!categoryTouched.current) setCategory(presetCategory(r, d));
  };

  const reread = (again = draft !== null) => {
    const mine = ++seq.current;
    setRead({ kind: 'reading', again });
    const both = () => Promise.all([getServiceRecord(clients.get, initial.publicId), getServiceDraft(clients.get, initial.publicId)]);
    both()
      .then(async (first) => (first[0].updatedAt === first[1].updatedAt ? first : both()))
      .then(
        ([r, d]) => {
          if (!alive.current || mine !== seq.current) return;
          setRead({ kind: 'ready' });
          adopt(r, d);
        },
        () => alive.current && mine === seq.current && setRead({ kind: 'failed', again }),
      );
  };
  useEffect(() => reread(false), []); // eslint-disable-line react-hooks/exhaustive-deps

  const plan = completionPlan(record, draft);
  const hasCustomer = partJob || Boolean(record.vehicle?.customer?.fullName);
  const photoCount = record.attachments.filter((a) => a.kind === 'AFTER_SERVICE').length;
  const photosOk = partJob || photoCount > 0;
  const loading = read.kind === 'reading' || photos.busy;
  const canComplete = record.status === 'IN_PROGRESS' && plan.ok && hasCustomer && photosOk && category !== '' && !loading;
  const { ops, parts, total } = sums(record);
  const discount = record.laborDiscountCents ?? 0;
  const labor = record.laborChargeCents ?? 0;

  const send = () => {
    // A resend after a lost answer goes out byte for byte as the first attempt did.
    const body: CompleteBody | null =
      heldBody ??
      (plan.ok
        ? { items: plan.items, laborChargeCents: plan.laborChargeCents, laborDiscountCents: plan.laborDiscountCents, serviceCategory: category, completionClientRequestId: requestId, expectedUpdatedAt: plan.expectedUpdatedAt }
        : null);
    if (!body) return;
    setProblem(null);
    complete.submit(
      body,
      {
        onSuccess: () => {
          void getServiceRecord(clients.get, record.publicId).then(
            (r) => alive.current && onDone(r),
            () => alive.current && onDone({ ...record, status: 'COMPLETED', completionClientRequestId: requestId }),
          );
        },
        onError: (e) => {
          const p = problemOf(e);
          setAsking(false);
          if (p.kind === 'unauthorized') return;
          if (isNoAnswer(p) || isRetryableTransport(p)) {
            setHeldBody(body);
            reread();
            return;
          }
          if (p.code === 'SERVICE_COMPLETION_REQUIREMENTS_MISSING' && !partJob) {
            setProblem(wrapProblem(p, 'Servisi tamamlamak için araçta bir müşteri kayıtlı olmalı. Araçlar ekranında Araç Sahibini Değiştir ile ekleyin.'));
          } else if (p.code === 'STOCK_INSUFFICIENT' && !p.detail) {
            setProblem(wrapProblem(p, 'Stok yetersiz. Yeni alış girişi yapın veya stok dışı olarak ekleyin.'));
          } else {
            setProblem(p);
          }
          reread();
        },
      },
    );
  };

  const onSubmit = () => {
    setSubmitted(true);
    if (!canComplete && !held) return;
    if (held) send();
    else setAsking(true);
  };

  // While the confirmation is open, the record it was opened for must still be the one shown.
  const [askedAt, setAskedAt] = useState<string | null>(null);
  useEffect(() => setAskedAt(asking ? record.updatedAt : null), [asking]); // eslint-disable-line react-hooks/exhaustive-deps
  const changedWhileAsking = asking && askedAt !== null && (askedAt !== record.updatedAt || !plan.ok);

  return (
    <>
      <FormPanel
        title="Servisi Tamamla"
        subtitle={`${plateOf(record)} · ${customerOf(record)}`}
        pending={complete.isPending}
        dirty={false}
        problem={problem}
        submitLabel="Servisi Tamamla"
        submitDisabled={!(canComplete || (held && !loading)) || gone}
        onSubmit={onSubmit}
        onClose={onClose}
      >
        <div className="done-form">
          {read.kind === 'reading' && (
            <p className="notice-band" role="status">
              <Spinner /> Servis bilgileri okunuyor…
            </p>
          )}
          {read.kind === 'failed' && (
            <div className="form-error" role="alert">
              <p>{read.again ? 'Servis bilgileri yeniden okunamadı. Ekrandaki bilgiler son okunan hâlidir.' : 'Servis bilgileri okunamadı.'}</p>
              <button type="button" className="btn btn-secondary btn-small" onClick={() => reread()}>
                Yeniden dene
              </button>
            </div>
          )}
          {gone && <p className="notice-band notice-warn">Bu servis başka bir yerden tamamlanmış ya da iptal edilmiş. Bu pencereyi kapatabilirsiniz.</p>}
          {held && !gone && <p className="notice-band notice-warn">{HELD_NOTE}</p>}
          <h3 className="ws-section-title">Servis çıkışı için gerekenler</h3>
          <ul className="checklist">
            <li className={hasCustomer ? 'is-ok' : ''}>
              <StatusMark ok={hasCustomer} />
              <div className="checklist-body">
                <strong>Müşteri</strong>
                <span>{partJob ? customerOf(record) : hasCustomer ? record.vehicle!.customer!.fullName : 'Araçta kayıtlı müşteri yok.'}</span>
                {!hasCustomer && record.vehiclePublicId && apiWrite && (
                  <span className="ws-actions">
                    <button type="button" className="btn btn-secondary btn-small" disabled={held || gone} onClick={() => setAssigning(true)}>
                      Müşteri bağla
                    </button>
                  </span>
                )}
              </div>
            </li>
            <li className={plan.ok ? 'is-ok' : ''}>
              <StatusMark ok={plan.ok} />
              <div className="checklist-body">
                <strong>Kalemler ve tutarlar</strong>
                {plan.ok ? (
                  <span>
                    {record.items.length} kalem · Toplam Tutar {money(total)}
                  </span>
                ) : (
                  <span>
                    Bu servis masaüstünden tamamlanamaz. {plan.reasons.join(' ')}
                  </span>
                )}
                <span className="ws-actions">
                  {!plan.ok && plan.moved && read.kind !== 'reading' && (
                    <button type="button" className="btn btn-secondary btn-small" onClick={() => reread()}>
                      Yeniden oku
                    </button>
                  )}
                  {editModeOf(record) && !held && (
                    <button type="button" className="btn btn-secondary btn-small" onClick={() => setEditingAmounts(true)}>
                      Tutarları Düzenle
                    </button>
                  )}
                </span>
              </div>
            </li>
            <li className={photosOk && photoCount > 0 ? 'is-ok' : ''}>
              <StatusMark ok={photosOk} />
              <div className="checklist-body">
                <strong>Servis Çıkışı Fotoğrafları</strong>
                <span>{photoCount > 0 ? `${photoCount} fotoğraf kayıtlı` : partJob ? 'Parça işinde fotoğraf isteğe bağlıdır.' : 'En az bir servis sonrası fotoğraf zorunludur.'}</span>
                {files ? (
                  <>
                    <span className="ws-actions">
                      <button type="button" className="btn btn-secondary btn-small" disabled={photos.busy || photoCount >= 10 || held || gone} onClick={photos.add}>
                        Fotoğraf Ekle
                      </button>
                      {photos.retry && (
                        <>
                          <button type="button" className="btn btn-secondary btn-small" disabled={photos.busy} onClick={photos.retry}>
                            Yeniden dene
                          </button>
                          <button type="button" className="btn btn-ghost btn-small" disabled={photos.busy} onClick={photos.drop}>
                            Fotoğrafı bırak
                          </button>
                        </>
                      )}
                    </span>
                    <span className="muted">En fazla 10 fotoğraf eklenir.</span>
                    {photos.status && <span className={photos.status.bad ? 'field-error' : ''} role="status">{partJob && photos.retry ? 'Fotoğraf yüklenemedi. Yeniden deneyin ya da fotoğrafı bırakın.' : photos.status.text}</span>}
                  </>
                ) : (
                  <span className="muted">Fotoğraf bu ekrandan eklenemiyor; mobil uygulamadan ekleyin.</span>
                )}
              </div>
            </li>
          </ul>
          {photoCount > 0 && <ServicePhotos section="Servis Çıkışı Fotoğrafları" photos={photosOf(record, 'AFTER_SERVICE')} />}
          <label className="field">
            <span className="field-label">Servis Kategorisi</span>
            <select
              value={category}
              disabled={held}
              aria-invalid={submitted && category === '' ? true : undefined}
              onChange={(e) => {
                categoryTouched.current = true;
                setCategory(e.target.value);
              }}
            >
              <option value="">Kategori seçin</option>
              {SERVICE_CATEGORIES.map((c) => (
                <option key={c}>{c}</option>
              ))}
              {LEGACY_CATEGORIES.includes(category as never) && <option>{category}</option>}
            </select>
            {submitted && category === '' && <span className="field-error">Servis kategorisi zorunludur.</span>}
          </label>
          <div className="pay-summary" aria-label="Tutarlar">
            <div className="pay-summary-row">
              <span>İşlemler</span>
              <strong>{money(ops)}</strong>
            </div>
            <div className="pay-summary-row">
              <span>Parçalar</span>
              <strong>{money(parts)}</strong>
            </div>
            {labor > 0 && (
              <div className="pay-summary-row">
                <span>İşçilik Ücreti</span>
                <strong>{money(labor)}</strong>
              </div>
            )}
            {discount > 0 && (
              <div className="pay-summary-row">
                <span>İşçilik İskontosu</span>
                <strong>−{money(discount)}</strong>
              </div>
            )}
            {record.vatEnabled && (
              <div className="pay-summary-row">
                <span>KDV</span>
                <strong>{money(record.vatAmountCents ?? 0)}</strong>
              </div>
            )}
            <div className="pay-summary-row">
              <span>Toplam Tutar</span>
              <strong>{money(total)}</strong>
            </div>
          </div>
          <p className="hint">
            {partJob
              ? 'Tahsilat ve notlar bu pencerede alınmaz. Tahsilat için Tahsilat Ekle / Düzenle, notlar için Notları Düzenle kullanılır. Satırlar ve tutarlar burada değiştirilmez.'
              : 'Kullanılan parçalar stoktan düşülür. Tahsilat ve notlar tamamladıktan sonra da eklenebilir.'}
          </p>
        </div>
        {asking && (
          <ConfirmDialog
            title="Servis tamamlansın mı?"
            text="Kullanılan parçalar stoktan düşülür. Daha sonra yapacağınız değişiklikler stok ve tutar düzeltmesi olarak kaydedilir."
            note={`Toplam: ${money(total)}. Satırlar ve tutarlar kayıtlı hâlleriyle gönderilir; kesin toplamı sunucu hesaplar.`}
            status={changedWhileAsking ? 'Servis bu sırada değişti. Vazgeçip güncel bilgilere bakın.' : null}
            confirmLabel="Servisi Tamamla"
            confirmTone="primary"
            confirmDisabled={changedWhileAsking}
            pending={complete.isPending}
            onCancel={() => setAsking(false)}
            onConfirm={send}
          />
        )}
      </FormPanel>
      {/* Beside the form, not inside it: their own submissions must not reach this one. */}
      {assigning && record.vehiclePublicId && (
        <AssignCustomerForm
          target={{ vehiclePublicId: record.vehiclePublicId, servicePublicId: record.publicId, plate: plateOf(record) }}
          onDone={(name) => {
            setAssigning(false);
            toast(`Müşteri bağlandı: ${name}`);
            reread();
          }}
          onClose={() => {
            setAssigning(false);
            reread();
          }}
        />
      )}
      {editingAmounts && (
        <AmountsForm
          record={record}
          onClose={() => {
            setEditingAmounts(false);
            reread();
          }}
        />
      )}
    </>
  );
}
