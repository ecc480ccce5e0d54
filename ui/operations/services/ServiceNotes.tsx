import type { PanelRecord } from './panelModel';

export function ServiceNotes({ r }: { r: PanelRecord }) {
  return (
    <section className="svc-section svc-notes">
      <div>
        <h3 className="svc-section-title">{r.partJob ? 'Servis notu' : 'Servis notu · yalnızca işletme içinde'}</h3>
        {r.partJob && <p className="hint">Yalnızca işletme içinde. Müşteriye gösterilmez.</p>}
        <p className="svc-pre">{r.note.trim() || '—'}</p>
      </div>
      <div>
        <h3 className="svc-section-title">{r.partJob ? 'Müşteri notu' : "Müşteri notu · PDF'te ve paylaşım linkinde görünür"}</h3>
        {r.partJob && <p className="hint">Müşteriye iletilecek not. Servis notundan ayrı tutulur.</p>}
        <p className="svc-pre">{r.customerNote.trim() || '—'}</p>
      </div>
    </section>
  );
}
