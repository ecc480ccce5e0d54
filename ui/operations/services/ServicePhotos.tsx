import { useQuery } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useServices } from '../../foundation/app/services';
import { useScope } from '../../foundation/app/hooks';
import { queryKey } from '../../foundation/cache/keys';
import { trapTab } from '../../foundation/ui/focusTrap';
import { Icon } from '../../foundation/ui/Icon';
import { useModal } from '../../foundation/ui/useModal';

/** What showing a stored picture needs: a service photo or a payment receipt alike. */
export interface Photo {
  id: string;
  fileName: string;
}

/** Each picture is asked of the host once per session; a failure stays a failure. */
function usePhoto(id: string) {
  const { documents } = useServices();
  const scope = useScope();
  return useQuery({
    queryKey: queryKey('service-photo', scope, { id }),
    queryFn: () => documents!.viewFile(id),
    enabled: documents !== null,
    staleTime: Infinity,
    retry: false,
  });
}

export function PhotoThumb({ photo, onOpen }: { photo: Photo; onOpen: () => void }) {
  const { documents } = useServices();
  const img = usePhoto(photo.id);
  return (
    // Named by what it shows: the picture's file name, or the "Önizleme yok" a sighted user reads, then the file name.
    <button type="button" className="svc-photo" onClick={onOpen} title={photo.fileName}>
      {img.data ? (
        <img src={img.data} alt={photo.fileName} />
      ) : (
        <span className="svc-photo-none">
          {img.isPending && documents ? '…' : 'Önizleme yok'}
          <span className="sr-only">, {photo.fileName}</span>
        </span>
      )}
    </button>
  );
}

export function PhotoViewer({ section, photos, start, onClose }: { section: string; photos: Photo[]; start: number; onClose: () => void }) {
  const [at, setAt] = useState(start);
  const box = useRef<HTMLDivElement>(null);
  const close = useRef<HTMLButtonElement>(null);
  useModal(close);
  const photo = photos[at]!;
  const img = usePhoto(photo.id);
  const move = (d: number) => setAt((i) => (i + d + photos.length) % photos.length);
  useEffect(() => setAt(start), [start]);
  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      onClose();
    } else if (e.key === 'ArrowLeft') move(-1);
    else if (e.key === 'ArrowRight') move(1);
    trapTab(e, box.current);
  };
  return createPortal(
    <div className="modal-backdrop">
      <div ref={box} className="dialog svc-viewer" role="dialog" aria-modal="true" aria-label={`${section} · ${at + 1} / ${photos.length}`} onKeyDown={onKeyDown}>
        <header className="svc-viewer-head">
          <h2 className="dialog-title">{`${section} · ${at + 1} / ${photos.length}`}</h2>
          <button ref={close} type="button" className="icon-btn" aria-label="Kapat" title="Kapat" onClick={onClose}>
            <Icon name="close" />
          </button>
        </header>
        <div className="svc-viewer-stage">
          {img.data ? <img src={img.data} alt={photo.fileName} /> : <p className="svc-muted">{img.isError || !img.isFetching ? 'Fotoğraf gösterilemiyor.' : 'Fotoğraf okunuyor…'}</p>}
        </div>
        <footer className="svc-viewer-foot">
          <button type="button" className="btn btn-secondary" aria-label="Önceki fotoğraf" onClick={() => move(-1)} disabled={photos.length < 2}>
            <Icon name="arrowLeft" /> Önceki fotoğraf
          </button>
          <span className="hint">Ok tuşlarıyla fotoğraflar arasında gezinebilirsiniz.</span>
          <button type="button" className="btn btn-secondary" aria-label="Sonraki fotoğraf" onClick={() => move(1)} disabled={photos.length < 2}>
            Sonraki fotoğraf <Icon name="arrowRight" />
          </button>
        </footer>
      </div>
    </div>,
    document.body,
  );
}

export function ServicePhotos({ section, photos }: { section: string; photos: Photo[] }) {
  const [open, setOpen] = useState<number | null>(null);
  return (
    <section className="svc-section">
      <h3 className="svc-section-title">{`${section} · ${photos.length}`}</h3>
      {photos.length > 0 && (
        <div className="svc-photos">
          {photos.map((p, i) => (
            <PhotoThumb key={p.id} photo={p} onOpen={() => setOpen(i)} />
          ))}
        </div>
      )}
      {open !== null && <PhotoViewer section={section} photos={photos} start={open} onClose={() => setOpen(null)} />}
    </section>
  );
}
