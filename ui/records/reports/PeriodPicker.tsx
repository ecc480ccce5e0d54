import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { trapTab } from '../../foundation/ui/focusTrap';
import { useModal } from '../../foundation/ui/useModal';
import type { ReportPeriod } from './api';
import { addDays, istanbulDayOf, MONTHS, pickDay, weekStart, type PeriodType, type Selection } from './periodRules';

const WEEK_HEAD = ['Pt', 'Sa', 'Ça', 'Pe', 'Cu', 'Ct', 'Pz'];
const monthOf = (day: string) => day.slice(0, 7);
const shiftMonth = (ym: string, n: number) => {
  const [y, m] = ym.split('-').map(Number) as [number, number];
  const d = new Date(Date.UTC(y, m - 1 + n, 1));
  return d.toISOString().slice(0, 7);
};
const monthTitle = (ym: string) => `${MONTHS[Number(ym.slice(5)) - 1]} ${ym.slice(0, 4)}`;
const longDay = (day: string) => `${Number(day.slice(8))} ${MONTHS[Number(day.slice(5, 7)) - 1]} ${day.slice(0, 4)}`;

/** Chooses a period: a list of months or years, or a Monday-first calendar for days and weeks. */
export function PeriodPicker({ type, period, onPick, onClose }: { type: PeriodType; period: ReportPeriod; onPick(s: Selection): void; onClose(): void }) {
  const today = period.latestDate;
  const first = period.earliestDate;
  const start = period.isCurrent ? today : istanbulDayOf(period.from);
  const [chosen, setChosen] = useState(start);
  const [shown, setShown] = useState(monthOf(start));
  const box = useRef<HTMLDivElement>(null);
  const ok = useRef<HTMLButtonElement>(null);
  useModal(ok, box);
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    const down = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) close.current();
    };
    document.addEventListener('mousedown', down);
    return () => document.removeEventListener('mousedown', down);
  }, []);

  let body: React.ReactNode;
  let hint: string;
  if (type === 'MONTH' || type === 'YEAR') {
    const items: string[] = [];
    if (type === 'MONTH') for (let m = monthOf(today); m >= monthOf(first); m = shiftMonth(m, -1)) items.push(`${m}-01`);
    else for (let y = Number(today.slice(0, 4)); y >= Number(first.slice(0, 4)); y--) items.push(`${y}-01-01`);
    const same = (d: string) => (type === 'MONTH' ? monthOf(d) === monthOf(chosen) : d.slice(0, 4) === chosen.slice(0, 4));
    body = (
      <ul className="rpt-picker-list" role="listbox" aria-label={type === 'MONTH' ? 'Aylar' : 'Yıllar'}>
        {items.map((d) => (
          <li key={d} role="option" aria-selected={same(d)}>
            <button type="button" className={same(d) ? 'is-active' : ''} onClick={() => setChosen(d < first ? first : d)}>
              {type === 'MONTH' ? monthTitle(monthOf(d)) : d.slice(0, 4)}
            </button>
          </li>
        ))}
      </ul>
    );
    hint = type === 'MONTH' ? `En yeni ay üstte. İşletmenin ilk ayı: ${monthTitle(monthOf(first))}.` : `En yeni yıl üstte. İşletmenin ilk yılı: ${first.slice(0, 4)}.`;
  } else {
    const firstOfMonth = `${shown}-01`;
    const gridStart = weekStart(firstOfMonth);
    const cells = Array.from({ length: 42 }, (_, i) => addDays(gridStart, i)).filter((d, i) => i < 35 || monthOf(addDays(gridStart, 35)) === shown);
    const inChosen = (d: string) => (type === 'DAY' ? d === chosen : weekStart(d) === weekStart(chosen));
    body = (
      <>
        <div className="rpt-cal-head">
          <button type="button" className="icon-btn" aria-label="Önceki ay" title="Önceki ay" disabled={shown <= monthOf(first)} onClick={() => setShown(shiftMonth(shown, -1))}>
            ‹
          </button>
          <strong>{monthTitle(shown)}</strong>
          <button type="button" className="icon-btn" aria-label="Sonraki ay" title="Sonraki ay" disabled={shown >= monthOf(today)} onClick={() => setShown(shiftMonth(shown, 1))}>
            ›
          </button>
        </div>
        <div className="rpt-cal" role="grid">
          {WEEK_HEAD.map((w) => (
            <span key={w} className="muted" role="columnheader">
              {w}
            </span>
          ))}
          {cells.map((d) => (
            <button
              key={d}
              type="button"
              className={`${monthOf(d) === shown ? '' : 'is-outside'} ${inChosen(d) ? 'is-active' : ''} ${d === today ? 'is-today' : ''}`}
              disabled={d < first || d > today}
              aria-pressed={inChosen(d)}
              aria-label={longDay(d)}
              onClick={() => setChosen(d)}
            >
              {Number(d.slice(8))}
            </button>
          ))}
        </div>
      </>
    );
    hint = `İşletmenin ilk günü (${longDay(first)}) ile bugün arası seçilebilir.`;
  }
  return createPortal(
    <div className="modal-backdrop">
      <div
        ref={box}
        className="dialog rpt-picker"
        role="dialog"
        aria-modal="true"
        aria-label="Dönem seç"
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.stopPropagation();
            close.current();
          }
          trapTab(e, box.current);
        }}
      >
        {body}
        <p className="hint">{hint}</p>
        <div className="dialog-actions">
          <button type="button" className="btn btn-ghost" onClick={onClose}>
            Vazgeç
          </button>
          <button ref={ok} type="button" className="btn btn-primary" onClick={() => onPick(pickDay(type, chosen, today))}>
            Tamam
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
