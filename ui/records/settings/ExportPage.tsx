import { useQuery } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { newRequestId } from '../../foundation/api/requestId';
import { parseAnswer, writeId } from '../../foundation/api/validate';
import { useServices } from '../../foundation/app/services';
import { ProblemView } from '../../foundation/ui/ProblemView';
import { Spinner } from '../../foundation/ui/Spinner';
import { exportJobSchema, getExportJob, getExportQuota, type ExportJob } from './api';
import { useSettingsClient } from './clients';
import { PlaceholderLines } from './PlaceholderLines';
import { settingsKeys } from './queries';
import { EXPORT_GIVE_UP_MS, EXPORT_POLL_MS, exportSaveFailure, exportStepFailure, type ExportEnd } from './settingsRules';

type Phase = 'idle' | 'busy' | 'saved' | ExportEnd;

const MESSAGES: Record<Exclude<Phase, 'idle'>, [string, string]> = {
  quota: ['Bu ayki indirme hakkınız doldu.', 'Yeni haklarınız gelecek ay açılır.'],
  failed: ['Excel hazırlanamadı.', 'İndirme hakkınız düşmedi. Bağlantınızı kontrol edip yeniden deneyin.'],
  lost: [
    'Excel indirilemedi.',
    'Bağlantı kesildi ya da dosya bilgisayara yazılamadı; bu indirme aylık hakkınızdan düşmüş olabilir. Kalan hak yukarıda yeniden okundu. Seçtiğiniz dosya Excel’de açıksa kapatıp yeniden deneyin.',
  ],
  expired: ['Hazırlanan dosyanın süresi doldu.', 'Dosya güvenlik için kısa süre saklanır. Yeniden hazırlayın; hakkınız düşmez.'],
  busy: ['Excel hazırlanıyor…', 'Kayıt sayısına göre bir dakika sürebilir. Bu sırada uygulamayı kullanabilirsiniz.'],
  saved: ['Excel kaydedildi.', 'Dosya seçtiğiniz klasöre kaydedildi.'],
};

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export function ExportPage() {
  const { get, write, scope } = useSettingsClient();
  const { documents } = useServices();
  const quota = useQuery({ queryKey: settingsKeys.quota(scope), queryFn: () => getExportQuota(get), enabled: documents !== null });
  const [phase, setPhase] = useState<Phase>('idle');
  // The job kept for the next press: a ready one not yet saved, or a failed one to retry.
  const kept = useRef<ExportJob | null>(null);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);

  const end = (p: Phase) => {
    if (!live.current) return;
    setPhase(p);
    if (p === 'saved' || p === 'quota' || p === 'lost') void quota.refetch();
  };

  const waitForJob = async (job: ExportJob): Promise<ExportJob | 'timeout'> => {
    const started = Date.now();
    let j = job;
    while (j.status === 'PENDING' || j.status === 'RUNNING') {
      if (Date.now() - started >= EXPORT_GIVE_UP_MS) return 'timeout';
      await sleep(EXPORT_POLL_MS);
      if (!live.current) return j;
      j = await getExportJob(get, j.publicId);
    }
    return j;
  };

  const save = async (job: ExportJob) => {
    try {
      const outcome = await documents!.saveFile('shopDataExport', job.publicId);
      if (outcome === 'saved') {
        kept.current = null;
        end('saved');
      } else {
        kept.current = job;
        end('idle');
      }
    } catch (e) {
      const result = exportSaveFailure(problemOf(e));
      kept.current = result === 'lost' ? job : null;
      end(result);
    }
  };

  const press = async () => {
    if (phase === 'busy' || !write || !documents) return;
    setPhase('busy');
    const k = kept.current;
    if (k?.status === 'READY') return save(k);
    let job: ExportJob;
    try {
      if (k?.status === 'FAILED') job = parseAnswer(exportJobSchema, await write('POST', `/api/shop-data-export/${writeId(k.publicId)}/retry`, {}));
      else job = parseAnswer(exportJobSchema, await write('POST', '/api/shop-data-export', { clientRequestId: newRequestId('shopDataExport') }));
      const done = await waitForJob(job);
      if (!live.current) return;
      if (done === 'timeout') {
        kept.current = null;
        return end('failed');
      }
      job = done;
    } catch (e) {
      return end(exportStepFailure(problemOf(e)));
    }
    if (job.status === 'FAILED') {
      kept.current = job;
      return end('failed');
    }
    if (job.status === 'EXPIRED') {
      kept.current = null;
      return end('expired');
    }
    return save(job);
  };

  if (!documents) {
    return (
      <div className="page">
        <header className="page-head">
          <h2>Verilerinizi indirin</h2>
        </header>
        <p className="card">Veri indirme Velmora masaüstü uygulamasında yapılır.</p>
      </div>
    );
  }
  const remaining = quota.data?.remaining;
  const shown = phase === 'idle' ? (remaining === 0 ? 'quota' : null) : phase;
  const again = phase === 'failed' || phase === 'expired' || phase === 'lost';
  return (
    <div className="page">
      <header className="page-head">
        <h2>Verilerinizi indirin</h2>
        <span className="muted">Tüm işletme verilerinizi Excel olarak indirin.</span>
      </header>
      {quota.isError && <ProblemView problem={problemOf(quota.error)} onRetry={() => void quota.refetch()} />}
      {quota.isPending && <PlaceholderLines />}
      <section className="card">
        <dl className="facts">
          <div>
            <dt>İçerik</dt>
            <dd>Tamamlanan Servisler, Açık Servisler, Teklifler, Müşteriler, Araçlar, Personel</dd>
          </div>
          <div>
            <dt>Biçim</dt>
            <dd>Excel (.xlsx) · her başlık ayrı sayfa</dd>
          </div>
          <div>
            <dt>Bu ay kalan hak</dt>
            <dd>{remaining === undefined ? '—' : `${remaining} indirme`}</dd>
          </div>
        </dl>
        <p className="hint">Tahsilat ve gider dökümü bu dosyada yoktur; onlar Finans sayfasındaki “Muhasebeci paketi”ndedir.</p>
        {shown && (
          <div className={`notice-band ${shown === 'saved' ? '' : 'notice-warn'}`} role="status">
            <strong>{MESSAGES[shown][0]}</strong>
            <p>{MESSAGES[shown][1]}</p>
          </div>
        )}
        <div className="form-actions start">
          <button type="button" className="btn btn-primary" disabled={phase === 'busy' || remaining === undefined || remaining === 0} onClick={() => void press()}>
            {phase === 'busy' && <Spinner />}
            {again ? 'Yeniden Dene' : 'Excel Olarak İndir'}
          </button>
        </div>
      </section>
    </div>
  );
}
