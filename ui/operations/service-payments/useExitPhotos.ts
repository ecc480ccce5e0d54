import { useRef, useState } from 'react';
import { isRetryableTransport } from '../../foundation/api/outcome';
import { problemOf, type Problem } from '../../foundation/api/problem';
import { useServices } from '../../foundation/app/services';
import type { Service } from '../services/api';

type Status = { text: string; bad: boolean } | null;

function uploadFailure(p: Problem): { text: string; retry: boolean } {
  if (p.kind === 'offline') return { text: 'Bağlantı yok. Fotoğraf gönderilmedi. Aynı fotoğrafla yeniden deneyebilirsiniz.', retry: true };
  if (p.kind === 'http' && p.status === 429) return { text: 'Çok fazla yükleme yapıldı. Biraz sonra aynı fotoğrafla yeniden deneyin.', retry: true };
  if (p.kind === 'http' && p.status === null && p.code === 'busy') return { text: `Fotoğraf gönderilemedi: ${p.message} Aynı fotoğrafla yeniden deneyebilirsiniz.`, retry: true };
  if (isRetryableTransport(p)) return { text: 'Fotoğraf için yanıt alınamadı; yüklenmiş olabilir. Liste yenilenince görünür; görünmezse aynı fotoğrafla yeniden deneyin.', retry: true };
  return { text: `Fotoğraf yüklenemedi: ${p.message}`, retry: false };
}

/** Exit photos are picked and uploaded at once, one at a time; a retryable failure keeps the file. */
export function useExitPhotos(record: Service, onUploaded: () => void) {
  const { files, queryClient } = useServices();
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState<Status>(null);
  const [pending, setPending] = useState<string | null>(null);
  const running = useRef(false);

  const upload = async (token: string) => {
    if (!files) return;
    setStatus({ text: 'Fotoğraf yükleniyor…', bad: false });
    try {
      await files.uploadFile(token);
      setPending(null);
      setStatus({ text: 'Fotoğraf yüklendi.', bad: false });
      onUploaded();
    } catch (e) {
      const f = uploadFailure(problemOf(e));
      setStatus({ text: f.text, bad: true });
      if (f.retry) setPending(token);
      else {
        setPending(null);
        void files.discardFile(token).catch(() => undefined);
      }
    } finally {
      // Every photo upload marks the cached reads stale, as a write does.
      void queryClient.invalidateQueries();
    }
  };

  const guard = (work: () => Promise<void>) => async () => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await work();
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const add = guard(async () => {
    if (!files) return;
    setStatus({ text: 'Fotoğraf seçiliyor…', bad: false });
    try {
      const f = await files.pickFile('exitPhoto', record.publicId);
      if (!f) {
        setStatus(null);
        return;
      }
      await upload(f.token);
    } catch (e) {
      const p = problemOf(e);
      setStatus({ text: p.kind === 'offline' ? 'Bağlantı yok. Dosya seçilemedi.' : p.message || 'Dosya seçilemedi.', bad: true });
    }
  });

  const retry = pending ? guard(() => upload(pending)) : null;
  const drop = () => {
    if (pending && files) void files.discardFile(pending).catch(() => undefined);
    setPending(null);
    setStatus(null);
  };

  return { busy, status, add: () => void add(), retry: retry ? () => void retry() : null, drop };
}
