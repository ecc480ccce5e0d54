import { useEffect, useRef } from 'react';
import { createPortal } from 'react-dom';
import { formatDayTime, formatTime } from '../../foundation/format/dates';
import { trapTab } from '../../foundation/ui/focusTrap';
import { useModal } from '../../foundation/ui/useModal';
import type { AttendanceRow } from './api';
import { useEmployeeSessions } from './queries';

const span = (from: string | null, to: string | null) => `${formatDayTime(from)} – ${to ? formatTime(to) : 'devam ediyor'}`;

export function CorrectionDialog({ row, day, dayLabel, onClose }: { row: AttendanceRow; day: string; dayLabel: string; onClose(): void }) {
  const sessions = useEmployeeSessions(row.userPublicId, day, day);
  const ok = useRef<HTMLButtonElement>(null);
  const box = useRef<HTMLDivElement>(null);
  useModal(ok);
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => ok.current?.focus(), []);
  const c = sessions.data?.sessions.find((s) => s.publicId === row.sessionPublicId)?.lastCorrection ?? null;
  return createPortal(
    <div className="modal-backdrop">
      <div
        ref={box}
        className="dialog"
        role="dialog"
        aria-modal="true"
        aria-label="Düzeltme kaydı"
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.stopPropagation();
            close.current();
          }
          trapTab(e, box.current);
        }}
      >
        <div className="dialog-body">
          <h2 className="dialog-title">Düzeltme kaydı</h2>
          <p className="dialog-text">{`${row.fullName} · ${dayLabel}`}</p>
          {sessions.isPending ? (
            <p className="muted">Yükleniyor…</p>
          ) : c ? (
            <dl className="facts">
              <div>
                <dt>Orijinal</dt>
                <dd>{span(c.previousStartedAt, c.previousEndedAt)}</dd>
              </div>
              <div>
                <dt>Yeni</dt>
                <dd>{span(c.nextStartedAt, c.nextEndedAt)}</dd>
              </div>
              <div>
                <dt>Düzelten</dt>
                <dd>{`${c.correctedByName ?? 'Dükkan Sahibi'} · ${formatDayTime(c.correctedAt)}`}</dd>
              </div>
              <div>
                <dt>Neden</dt>
                <dd>{c.reason ?? '—'}</dd>
              </div>
            </dl>
          ) : (
            <p>Bu kaydın düzeltme bilgisi bulunamadı.</p>
          )}
        </div>
        <div className="dialog-actions">
          <button ref={ok} type="button" className="btn btn-primary" onClick={onClose}>
            Tamam
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
