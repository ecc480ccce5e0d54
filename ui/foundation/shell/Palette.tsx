import { useId, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { Icon, type IconName } from '../ui/Icon';
import { useModal } from '../ui/useModal';
import { trapTab } from '../ui/focusTrap';
import { useListbox } from '../ui/useListbox';
import { usePaletteLists } from './paletteData';
import { plateFromQuery, searchPalette, type PaletteRecord } from './paletteModel';
import { useRegistry } from './registry';
import type { HomeRequest } from './screenModel';
import type { ScreenEntry, ScreenId } from './screens';

export interface PaletteActions {
  /** Writes are available: the actions group and the "add this plate" offer exist. */
  canWrite: boolean;
  canStartService: boolean;
}

type Row =
  | { kind: 'record'; record: PaletteRecord }
  | { kind: 'screen'; screen: ScreenEntry }
  | { kind: 'action'; label: string; request: HomeRequest }
  | { kind: 'addVehicle'; plate: string };

interface Props extends PaletteActions {
  onClose(): void;
  onOpenRecord(screen: ScreenId, id: string): void;
  onOpenScreen(screen: ScreenId): void;
  onHomeRequest(request: HomeRequest): void;
}

export function Palette(p: Props) {
  const [query, setQuery] = useState('');
  const box = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const hintId = useId();
  const registry = useRegistry();
  const { groups, retry } = usePaletteLists(true);

  useModal(input);

  const trimmed = query.trim();
  const result = useMemo(() => (trimmed === '' ? null : searchPalette(trimmed, groups, registry.screens)), [trimmed, groups, registry]);
  const plate = result?.empty && p.canWrite ? plateFromQuery(trimmed) : null;

  const sections: { title: string; rows: Row[]; note?: string[] }[] = [];
  if (result === null) {
    if (p.canWrite) {
      const actions: Row[] = [];
      if (p.canStartService) actions.push({ kind: 'action', label: 'Servis Başlat', request: { kind: 'start' } });
      actions.push(
        { kind: 'action', label: 'Yeni Müşteri', request: { kind: 'customer' } },
        { kind: 'action', label: 'Araç Ekle', request: { kind: 'vehicle' } },
        { kind: 'action', label: 'Teklif Oluştur', request: { kind: 'quote' } },
      );
      sections.push({ title: 'İŞLEMLER', rows: actions });
    }
    sections.push({ title: 'EKRANLAR', rows: registry.screens.map((screen) => ({ kind: 'screen', screen })) });
  } else if (!result.empty && !result.allFailed) {
    for (const g of result.groups) {
      const note: string[] = [];
      if (g.total > g.shown.length) note.push(`${g.total} sonuçtan ${g.shown.length} tanesi`);
      if (g.cut) note.push('İlk 100 kayıtta arandı');
      if (g.total === 0) note.push(g.state === 'loading' ? 'Yükleniyor…' : g.state === 'error' ? 'Okunamadı.' : 'Sonuç yok');
      sections.push({ title: g.title, rows: g.shown.map((record) => ({ kind: 'record', record })), note });
    }
    if (result.screens.length > 0) sections.push({ title: 'EKRANLAR', rows: result.screens.map((screen) => ({ kind: 'screen', screen })) });
  } else if (plate) {
    sections.push({ title: '', rows: [{ kind: 'addVehicle', plate }] });
  }
  const rows = sections.flatMap((s) => s.rows);
  const open = (row: Row) => {
    p.onClose();
    if (row.kind === 'record') p.onOpenRecord(row.record.group, row.record.id);
    else if (row.kind === 'screen') p.onOpenScreen(row.screen.id);
    else if (row.kind === 'action') p.onHomeRequest(row.request);
    else p.onHomeRequest({ kind: 'vehicle', plate: row.plate });
  };

  // Arrows and Enter belong to the search field, which keeps focus; the highlighted row is its
  // active descendant.
  const lb = useListbox({ count: rows.length, onPick: (i) => open(rows[i]!), wrap: true, resetKey: trimmed });

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.nativeEvent.isComposing) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      p.onClose();
    } else if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'k') {
      e.preventDefault();
      input.current?.select();
    } else {
      trapTab(e, box.current);
    }
  };

  let index = -1;
  return createPortal(
    <div className="modal-backdrop palette-backdrop" onMouseDown={(e) => e.target === e.currentTarget && p.onClose()}>
      <div ref={box} className="palette" role="dialog" aria-modal="true" aria-label="Hızlı arama" onKeyDown={onKeyDown}>
        <div className="palette-search">
          <Icon name="search" />
          <input
            ref={input}
            type="text"
            {...lb.fieldProps}
            aria-label="Kayıt veya ekran ara"
            aria-describedby={trimmed === '' ? hintId : undefined}
            placeholder="Kayıt veya ekran ara"
            value={query}
            maxLength={200}
            onChange={(e) => setQuery(e.target.value)}
          />
          <kbd aria-hidden="true">Esc</kbd>
        </div>
        {trimmed === '' && (
          <p id={hintId} className="palette-hint">
            Müşteri adı, plaka, servis veya teklif numarası yazın.
          </p>
        )}
        {/* Arrows from the field scroll it; it is a Tab stop too, so it scrolls by keyboard alone. */}
        <div className="palette-list" tabIndex={0}>
          {result?.allFailed && (
            <div className="palette-empty" role="status">
              <strong>Arama yapılamadı</strong>
              <p>Bağlantınızı kontrol edip yeniden deneyin.</p>
              <button type="button" className="btn btn-secondary btn-small" onClick={retry}>
                Yeniden dene
              </button>
            </div>
          )}
          {result?.empty && (
            <div className="palette-empty" role="status">
              <strong>Sonuç yok</strong>
              <p>“{trimmed}” ile eşleşen müşteri, araç, servis ya da teklif bulunamadı.</p>
            </div>
          )}
          {sections.length > 0 && (
            <div {...lb.listProps} aria-label="Sonuçlar">
              {sections.map((section, si) => {
                const headId = `${hintId}-g${si}`;
                return (
                  <div key={`${section.title}-${si}`} role="group" aria-labelledby={section.title ? headId : undefined} aria-label={section.title ? undefined : 'Öneri'}>
                    {section.title && (
                      <div className="palette-group" role="presentation">
                        <span id={headId}>{section.title}</span>
                        {section.note?.map((n) => (
                          <span key={n} className="palette-group-note">
                            {n}
                          </span>
                        ))}
                      </div>
                    )}
                    {section.rows.map((row) => {
                      index += 1;
                      const i = index;
                      const isActive = i === lb.active;
                      return (
                        <div key={rowKey(row)} {...lb.optionProps(i)} className={`palette-row ${isActive ? 'is-active' : ''}`}>
                          <RowContent row={row} recordIcon={(group) => registry.entry(group).palette?.icon ?? registry.entry(group).icon} />
                          {isActive && (
                            <span className="palette-enter" aria-hidden="true">
                              Enter ile aç
                            </span>
                          )}
                        </div>
                      );
                    })}
                  </div>
                );
              })}
            </div>
          )}
        </div>
        <footer className="palette-foot">
          <span>
            <kbd>↑</kbd>
            <kbd>↓</kbd> gezin
          </span>
          <span>
            <kbd>Enter</kbd> aç
          </span>
          <span>
            <kbd>Esc</kbd> kapat
          </span>
          {result?.someFailed && !result.allFailed && (
            <button type="button" className="link-btn palette-retry" onClick={retry}>
              Yeniden dene
            </button>
          )}
        </footer>
      </div>
    </div>,
    document.body,
  );
}

function rowKey(row: Row): string {
  if (row.kind === 'record') return `${row.record.group}:${row.record.id}`;
  if (row.kind === 'screen') return `screen:${row.screen.id}`;
  if (row.kind === 'action') return `action:${row.label}`;
  return `plate:${row.plate}`;
}

function RowContent({ row, recordIcon }: { row: Row; recordIcon(group: ScreenId): IconName }) {
  if (row.kind === 'record') {
    const icon = recordIcon(row.record.group);
    return (
      <>
        <span className="palette-row-icon">
          <Icon name={icon} />
        </span>
        <span className="palette-row-text">
          <span className="palette-row-title">{row.record.title}</span>
          {row.record.detail && <span className="palette-row-detail">{row.record.detail}</span>}
        </span>
        {row.record.status && <span className="chip">{row.record.status}</span>}
      </>
    );
  }
  if (row.kind === 'screen') {
    return (
      <>
        <span className="palette-row-icon">
          <Icon name={row.screen.icon} />
        </span>
        <span className="palette-row-text">
          <span className="palette-row-title">{row.screen.label}</span>
        </span>
        {row.screen.shortcut && <kbd aria-hidden="true">Alt {row.screen.shortcut}</kbd>}
      </>
    );
  }
  return (
    <>
      <span className="palette-row-icon">
        <Icon name="plus" />
      </span>
      <span className="palette-row-text">
        <span className="palette-row-title">{row.kind === 'action' ? row.label : 'Bu plakayla araç ekle'}</span>
        {row.kind === 'addVehicle' && <span className="palette-row-detail">{row.plate}</span>}
      </span>
    </>
  );
}
