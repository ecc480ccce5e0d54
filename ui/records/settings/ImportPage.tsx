import { useQuery } from '@tanstack/react-query';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { ImportPick } from '../../foundation/api/imports';
import { isRetryableTransport } from '../../foundation/api/outcome';
import { problemOf } from '../../foundation/api/problem';
import { newRequestId } from '../../foundation/api/requestId';
import { useServices } from '../../foundation/app/services';
import { formatDateTime } from '../../foundation/format/dates';
import { useShell } from '../../foundation/shell/ShellContext';
import { ProblemView } from '../../foundation/ui/ProblemView';
import { Spinner } from '../../foundation/ui/Spinner';
import { getImportRequest, listImportRequests } from './api';
import { useSettingsClient } from './clients';
import { settingsKeys } from './queries';
import { fileSize, IMPORT_STATUS, importError, MAX_FILES } from './settingsRules';

type Held = Extract<ImportPick, { outcome: 'held' }>;
type Phase = { kind: 'editing' } | { kind: 'sending' } | { kind: 'sent' } | { kind: 'failed'; text: string; unknown: boolean };
const LABEL = 'Geçmiş verilerinizi aktarın';

export function ImportPage() {
  const { imports } = useServices();
  const { reportDirty } = useShell();
  const [files, setFiles] = useState<Held[]>([]);
  const [refused, setRefused] = useState<{ name: string; message: string }[]>([]);
  const [source, setSource] = useState('');
  const [note, setNote] = useState('');
  const [phase, setPhase] = useState<Phase>({ kind: 'editing' });
  const [check, setCheck] = useState<string | null>(null);
  const [picking, setPicking] = useState(false);
  const requestId = useRef(newRequestId('dataImport'));
  const unknownBefore = useRef(false);
  const live = useRef(true);
  const held = useRef<Held[]>([]);
  held.current = files;
  const list = useImportRequests();

  // Leaving the page lets go of every held file.
  useEffect(
    () => () => {
      live.current = false;
      for (const f of held.current) void imports?.discard(f.token).catch(() => undefined);
    },
    [imports],
  );
  const dirty = phase.kind !== 'sent' && (files.length > 0 || source !== '' || note !== '');
  useLayoutEffect(() => reportDirty(dirty, dirty ? `${LABEL} kaydedilmemiş değişiklikler var. Sayfadan çıkarsanız kaybolur.` : null), [dirty, reportDirty]);
  useLayoutEffect(() => () => reportDirty(false), [reportDirty]);

  if (!imports) {
    return (
      <div className="page">
        <header className="page-head">
          <h2>{LABEL}</h2>
        </header>
        <p className="card">Veri aktarımı Velmora masaüstü uygulamasında yapılır.</p>
        <RequestList />
      </div>
    );
  }

  const locked = phase.kind === 'sending' || phase.kind === 'sent' || (phase.kind === 'failed' && phase.unknown);
  const edited = () => {
    if (phase.kind === 'failed' && !phase.unknown) {
      requestId.current = newRequestId('dataImport');
      setPhase({ kind: 'editing' });
    }
  };

  const pick = async () => {
    if (picking || files.length >= MAX_FILES || locked) return;
    setPicking(true);
    try {
      const p = await imports.pick();
      if (!live.current) {
        if (p?.outcome === 'held') void imports.discard(p.token).catch(() => undefined);
        return;
      }
      if (p?.outcome === 'held') {
        setFiles((f) => [...f, p]);
        setRefused((r) => r.filter((x) => x.name !== p.name));
        edited();
      } else if (p) setRefused((r) => [...r.filter((x) => x.name !== p.name), { name: p.name, message: p.message }]);
    } catch (e) {
      setCheck(problemOf(e).message);
    } finally {
      if (live.current) setPicking(false);
    }
  };

  const remove = (f: Held) => {
    void imports.discard(f.token).catch(() => undefined);
    setFiles((x) => x.filter((y) => y.token !== f.token));
    edited();
  };

  const fresh = () => {
    requestId.current = newRequestId('dataImport');
    unknownBefore.current = false;
    setFiles([]);
    setSource('');
    setNote('');
    setCheck(null);
    setPhase({ kind: 'editing' });
  };

  const send = async () => {
    if (phase.kind === 'sending' || phase.kind === 'sent') return;
    const error = importError(files.map((f) => f.size));
    setCheck(error);
    if (error) return;
    setPhase({ kind: 'sending' });
    try {
      await imports.send(
        files.map((f) => f.token),
        requestId.current,
        source,
        note,
      );
      if (!live.current) return;
      setFiles([]);
      setPhase({ kind: 'sent' });
      void list.refetch();
    } catch (e) {
      if (!live.current) return;
      const p = problemOf(e);
      if (p.code === 'unknownToken' || p.code === 'sessionChanged') {
        // The held files are gone; a new attempt starts from nothing.
        setFiles([]);
        requestId.current = newRequestId('dataImport');
        const more = unknownBefore.current ? ' Önceki talebiniz kaydedilmiş olabilir; aşağıdaki Talepleriniz listesine bakın.' : '';
        setPhase({ kind: 'editing' });
        setCheck(`${p.detail ?? p.message}${more}`);
        return;
      }
      const unknown = isRetryableTransport(p);
      if (unknown) {
        unknownBefore.current = true;
        void list.refetch();
      }
      setPhase({
        kind: 'failed',
        unknown,
        text:
          `Seçtiğiniz dosyalar ve yazdıklarınız duruyor. ${p.detail ?? p.message}` +
          (unknown ? ' Talebiniz kaydedilmiş olabilir; aşağıdaki Talepleriniz listesine bakın. Tekrar Dene aynı dosyaları ve notu aynı talep olarak gönderir, ikinci bir talep açmaz. Başka dosya göndermek için Yeni talep açın.' : ''),
      });
    }
  };

  const total = files.reduce((a, f) => a + f.size, 0);
  return (
    <div className="page">
      <header className="page-head">
        <h2>{LABEL}</h2>
        <span className="muted">Velmora’ya müşteri, araç ve geçmiş servis kayıtlarınızı aktarabilirsiniz.</span>
      </header>
      <p className="hint">Personel, teklif, finans ve diğer Velmora kayıtları bu sürümde aktarılmaz. Dosyalarınızı ekibimiz inceler ve aktarır; sizden sütun eşleştirmesi istenmez.</p>
      {phase.kind === 'sent' ? (
        <section className="card" role="status">
          <h3 className="card-title">Veri aktarım talebiniz alındı</h3>
          <p>
            Dosyalarınız güvenli şekilde alındı. Ekibimiz aktarım işleminizi en kısa sürede başlatacaktır. Çoğu aktarım aynı gün içinde tamamlanır; en geç 2 iş günü içinde verileriniz güvenli ve eksiksiz şekilde Velmora’ya aktarılır.
          </p>
          <button type="button" className="btn btn-secondary" onClick={fresh}>
            Yeni talep
          </button>
        </section>
      ) : (
        <section className="card">
          {files.length === 0 ? (
            <p>
              <strong>Aktarılacak dosyaları seçin</strong>
            </p>
          ) : (
            <ul className="imp-files">
              {files.map((f) => (
                <li key={f.token}>
                  <span>{f.name}</span> <span className="muted">{fileSize(f.size)}</span>
                  <button type="button" className="link-btn" disabled={locked} onClick={() => remove(f)}>
                    Kaldır
                  </button>
                </li>
              ))}
            </ul>
          )}
          {refused.map((r) => (
            <p key={r.name} className="field-error">{`“${r.name}”: ${r.message}`}</p>
          ))}
          <p className="muted">{`${files.length} / 10 dosya · ${fileSize(total)} / 80 MB`}</p>
          <button type="button" className="btn btn-secondary" disabled={files.length >= MAX_FILES || locked || picking} onClick={() => void pick()}>
            Dosya seç
          </button>
          <p className="hint">En fazla 10 dosya. Dosya başına 20 MB, toplam 80 MB. Excel, CSV, PDF, Word, metin veya fotoğraf.</p>
          <label className="field">
            <span className="field-label">Kaynak sistem</span>
            <input value={source} maxLength={120} placeholder="Örn. eski programınız" readOnly={locked} onChange={(e) => (setSource(e.target.value), edited())} />
          </label>
          <label className="field">
            <span className="field-label">Not</span>
            <textarea value={note} maxLength={2000} placeholder="Aktarım için kısa bir not" readOnly={locked} onChange={(e) => (setNote(e.target.value), edited())} />
          </label>
          {check && (
            <p className="form-error" role="alert">
              {check}
            </p>
          )}
          {phase.kind === 'failed' && (
            <div className="form-error" role="alert">
              <strong>Dosyalar yüklenemedi. Tekrar deneyin.</strong>
              <p>{phase.text}</p>
            </div>
          )}
          {phase.kind === 'sending' && <p role="status">Yükleniyor… Bu pencereyi kapatmayın.</p>}
          <div className="form-actions start">
            {phase.kind === 'failed' && phase.unknown && (
              <button type="button" className="btn btn-ghost" onClick={fresh}>
                Yeni talep
              </button>
            )}
            <button type="button" className="btn btn-primary" disabled={files.length === 0 || phase.kind === 'sending'} onClick={() => void send()}>
              {phase.kind === 'sending' && <Spinner />}
              {phase.kind === 'sending' ? 'Yükleniyor…' : phase.kind === 'failed' ? 'Tekrar Dene' : 'Talebi gönder'}
            </button>
          </div>
        </section>
      )}
      <RequestList />
    </div>
  );
}

function useImportRequests() {
  const { get, scope } = useSettingsClient();
  return useQuery({ queryKey: settingsKeys.imports(scope), queryFn: () => listImportRequests(get) });
}

function RequestList() {
  const q = useImportRequests();
  const [open, setOpen] = useState<string | null>(null);
  return (
    <section className="card" aria-label="Talepleriniz">
      <h3 className="card-title">Talepleriniz</h3>
      {q.isPending && <p className="muted">Yükleniyor…</p>}
      {q.isError && <ProblemView problem={problemOf(q.error)} onRetry={() => void q.refetch()} />}
      {q.data && q.data.length === 0 && <p className="muted">Henüz talep yok.</p>}
      {q.data && q.data.length > 0 && (
        <table className="table">
          <thead>
            <tr>
              <th>Talep</th>
              <th>Tarih</th>
              <th>Dosya</th>
              <th>Durum</th>
              <th>Açıklama</th>
              <th>
                <span className="sr-only">Dosyalar</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {q.data.map((r) => {
              const s = IMPORT_STATUS[r.status];
              return [
                <tr key={r.publicId}>
                  <td className="mono">{r.publicId}</td>
                  <td>{formatDateTime(r.createdAt)}</td>
                  <td>{`${r.fileCount} dosya`}</td>
                  <td>
                    <span className={`chip chip-${s?.tone ?? 'info'}`}>{s?.label ?? r.status}</span>
                  </td>
                  <td>{s?.sentence ?? ''}</td>
                  <td>
                    <button type="button" className="link-btn" aria-expanded={open === r.publicId} aria-label={`Talep dosyaları: ${r.publicId}`} onClick={() => setOpen(open === r.publicId ? null : r.publicId)}>
                      Dosyalar
                    </button>
                  </td>
                </tr>,
                open === r.publicId && (
                  <tr key={`${r.publicId}-files`}>
                    <td colSpan={6}>
                      <RequestFiles id={r.publicId} />
                    </td>
                  </tr>
                ),
              ];
            })}
          </tbody>
        </table>
      )}
    </section>
  );
}

function RequestFiles({ id }: { id: string }) {
  const { get, scope } = useSettingsClient();
  const q = useQuery({ queryKey: settingsKeys.importOne(scope, id), queryFn: () => getImportRequest(get, id) });
  if (q.isPending) return <p className="muted">Yükleniyor…</p>;
  if (q.isError) return <ProblemView problem={problemOf(q.error)} onRetry={() => void q.refetch()} />;
  if (q.data.files.length === 0) return <p className="muted">Bu talepte dosya yok.</p>;
  return (
    <ul className="imp-files">
      {q.data.files.map((f) => (
        <li key={f.publicId}>
          {f.originalFilename} <span className="muted">{fileSize(f.sizeBytes)}</span>
        </li>
      ))}
    </ul>
  );
}
