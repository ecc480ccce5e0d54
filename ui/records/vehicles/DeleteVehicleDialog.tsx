import { useEffect, useState } from 'react';
import { composeWriteMessage } from '../../foundation/api/outcome';
import { problemOf } from '../../foundation/api/problem';
import { formatCents } from '../../foundation/format/money';
import { statusWord } from '../../foundation/format/status';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import type { Vehicle } from './api';
import { useDeleteVehicle } from './mutations';
import { useDeletionPreview } from './queries';
import { deleteBodyOf, displayPlate, splitPreviewServices, type PreviewService } from './rules';

function ServiceLine({ s }: { s: PreviewService }) {
  return (
    <li>
      <span>{s.title || '—'}</span> · <span>{s.status === 'DELETED' ? 'Silinmiş servis' : statusWord(s.status)}</span>
      {s.partiallyPaid && <span className="badge">Kısmi ödemeli</span>}
      {s.paidAmountCents > 0 && <span className="hint">{`Bu servisteki ${formatCents(s.paidAmountCents)} tahsilat raporlardan düşecek.`}</span>}
    </li>
  );
}

/** The delete sends back exactly the preview on screen; a changed server asks again. */
export function DeleteVehicleDialog({ vehicle, onDone, onClose }: { vehicle: Vehicle; onDone: () => void; onClose: () => void }) {
  const preview = useDeletionPreview(vehicle.publicId);
  const remove = useDeleteVehicle();
  const [error, setError] = useState<string | null>(null);
  const [refreshed, setRefreshed] = useState(false);
  const [waitingRefresh, setWaitingRefresh] = useState(false);
  const plate = displayPlate(vehicle.plateNumber);
  const p = preview.data;
  const loaded = preview.isSuccess && !preview.isFetching;

  useEffect(() => {
    if (waitingRefresh && loaded) {
      setWaitingRefresh(false);
      setRefreshed(true);
    }
  }, [waitingRefresh, loaded]);

  const confirm = () => {
    if (!p || !loaded) return;
    setError(null);
    setRefreshed(false);
    remove.submit(
      { id: vehicle.publicId, body: deleteBodyOf(p) },
      {
        onSuccess: onDone,
        onError: (e) => {
          const pr = problemOf(e);
          if (pr.code === 'VEHICLE_DELETION_PREVIEW_STALE') {
            setWaitingRefresh(true);
            void preview.refetch();
            return;
          }
          setError(composeWriteMessage(pr));
        },
      },
    );
  };

  let content: React.ReactNode;
  if (preview.isPending || (preview.isFetching && !p)) content = <p role="status">Silinecek kayıtlar okunuyor…</p>;
  else if (preview.isError) {
    content = (
      <div role="alert">
        <p>Silinecek kayıtlar okunamadı. Yeniden deneyin.</p>
        <p className="hint">Neyin silineceği görülmeden araç silinemez.</p>
        <button type="button" className="btn btn-secondary btn-small" onClick={() => void preview.refetch()}>
          Yeniden dene
        </button>
      </div>
    );
  } else if (p) {
    const { removed, kept } = splitPreviewServices(p.deletionMode, p.services);
    const nothing = removed.length === 0 && kept.length === 0 && p.quotes.length === 0;
    content = (
      <>
        <p>
          {p.deletionMode === 'PERMANENT'
            ? `${plate} kalıcı olarak silinecek.`
            : `${plate} aktif araç listesinden kaldırılacak. Kapanmış servisler geçmişte ve raporlarda kalacak.`}
        </p>
        {refreshed && (
          <p className="notice-band" role="status">
            Kayıtlar değişti, liste yenilendi.
          </p>
        )}
        {nothing && <p className="muted">Bu araca bağlı açık teklif veya servis yok.</p>}
        {removed.length > 0 && (
          <>
            <h3 className="rec-section-title">Silinecek servisler</h3>
            <ul className="rec-list">
              {removed.map((s) => (
                <ServiceLine key={s.publicId} s={s} />
              ))}
            </ul>
          </>
        )}
        {kept.length > 0 && (
          <>
            <h3 className="rec-section-title">İptal edilen servisler</h3>
            <p className="hint">İptal edilen servisler silinmez; tahsilatları raporlarda sayılmayacak.</p>
            <ul className="rec-list">
              {kept.map((s) => (
                <ServiceLine key={s.publicId} s={s} />
              ))}
            </ul>
          </>
        )}
        {p.quotes.length > 0 && (
          <>
            <h3 className="rec-section-title">Silinecek teklifler</h3>
            <ul className="rec-list">
              {p.quotes.map((q) => (
                <li key={q.publicId}>{`${q.quoteNumber} · ${statusWord(q.status)}`}</li>
              ))}
            </ul>
          </>
        )}
      </>
    );
  }

  return (
    <ConfirmDialog
      title="Aracı sil?"
      note="Bu işlem geri alınamaz."
      confirmLabel="Aracı Sil"
      pending={remove.isPending}
      confirmDisabled={!loaded || waitingRefresh}
      error={error}
      onConfirm={confirm}
      onCancel={onClose}
    >
      {content}
    </ConfirmDialog>
  );
}
