import { useEffect, useRef, useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { cleanSearch } from '../../foundation/format/text';
import { Spinner } from '../../foundation/ui/Spinner';
import { useListbox } from '../../foundation/ui/useListbox';
import type { PartSearchItem, SearchParts } from './api';
import { isMeasured, UNIT_LABEL } from './lineMath';

const DELAY_MS = 250;

function quantityText(q: string): string {
  const [whole = '0', frac = ''] = q.split('.');
  const f = frac.replace(/0+$/, '');
  return `${whole.replace(/\B(?=(\d{3})+(?!\d))/g, '.')}${f ? `,${f}` : ''}`;
}

function unitWord(item: PartSearchItem): string {
  return item.unit ? UNIT_LABEL[item.unit] : 'Adet';
}

function detailLine(item: PartSearchItem): string {
  const parts = [item.stockCode || item.sku, item.brand];
  if (item.unit) parts.push(isMeasured(item.unit) && item.packageQuantity ? `${quantityText(item.packageQuantity)} ${UNIT_LABEL[item.unit]}` : UNIT_LABEL[item.unit]);
  return parts.filter(Boolean).join(' • ');
}

function stockText(item: PartSearchItem): string {
  if (item.source === 'CATALOG') return 'Katalog';
  const available = item.availableQuantity === null ? 0 : Number(item.availableQuantity);
  if (available > 0) return `Stokta ${quantityText(item.availableQuantity!)} ${unitWord(item)}`;
  if (item.shortfallQuantity !== null && Number(item.shortfallQuantity) > 0) return `Stokta yok, ${quantityText(item.shortfallQuantity)} ${unitWord(item)} eksik`;
  return 'Stokta yok';
}

type Status = { kind: 'idle' } | { kind: 'searching' } | { kind: 'done' } | { kind: 'forbidden' } | { kind: 'failed' };

interface Props {
  searchParts: SearchParts;
  withVat: boolean;
  onPick: (item: PartSearchItem) => void;
  onClose: () => void;
}

/** The stock search under a row: typed text is searched once typing pauses; arrows and Enter pick. */
export function PartSearch({ searchParts, withVat, onPick, onClose }: Props) {
  const [text, setText] = useState('');
  const [items, setItems] = useState<PartSearchItem[]>([]);
  const [cursor, setCursor] = useState<string | null>(null);
  const [status, setStatus] = useState<Status>({ kind: 'idle' });
  const [attempt, setAttempt] = useState(0);
  const seq = useRef(0);
  const input = useRef<HTMLInputElement>(null);
  const lb = useListbox({ count: items.length, onPick: (i) => onPick(items[i]!) });
  // Keys are handled once, on the search box around the field.
  const { onKeyDown: _listKeys, ...fieldProps } = lb.fieldProps;

  useEffect(() => input.current?.focus(), []);

  const run = (q: string, after?: string) => {
    const mine = ++seq.current;
    setStatus({ kind: 'searching' });
    searchParts({ q, cursor: after, withVat }).then(
      (page) => {
        if (mine !== seq.current) return;
        setItems((prev) => (after ? [...prev, ...page.items] : page.items));
        setCursor(page.nextCursor);
        setStatus({ kind: 'done' });
        if (!after) lb.setActive(0);
      },
      (e) => {
        if (mine !== seq.current) return;
        setStatus({ kind: problemOf(e).kind === 'forbidden' ? 'forbidden' : 'failed' });
      },
    );
  };

  useEffect(() => {
    const q = cleanSearch(text, 80);
    if (q === '') {
      seq.current += 1;
      setItems([]);
      setCursor(null);
      setStatus({ kind: 'idle' });
      return;
    }
    const timer = setTimeout(() => run(q), DELAY_MS);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [text, attempt]);

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      onClose();
    } else if (e.target === input.current) {
      lb.onKeyDown(e);
    }
  };

  let line: React.ReactNode = null;
  if (status.kind === 'idle') line = 'Parça adı, marka, SKU veya stok kodu yazın.';
  else if (status.kind === 'searching' && items.length === 0) line = (<><Spinner /> Aranıyor…</>);
  else if (status.kind === 'forbidden') line = 'Parça araması için yetkiniz yok.';
  else if (status.kind === 'failed')
    line = (
      <>
        Arama yapılamadı.{' '}
        <button type="button" className="link-btn" onClick={() => setAttempt((a) => a + 1)}>
          Yeniden dene
        </button>
      </>
    );
  else if (status.kind === 'done' && items.length === 0) line = 'Sonuç bulunamadı.';

  return (
    <div className="part-search" onKeyDown={onKeyDown}>
      <input
        ref={input}
        type="search"
        className="part-search-input"
        aria-label="Parça ara"
        {...fieldProps}
        placeholder="Parça adı, marka, SKU veya stok kodu"
        maxLength={80}
        value={text}
        onChange={(e) => setText(e.target.value)}
      />
      {line && (
        <p className="part-search-status" role="status">
          {line}
        </p>
      )}
      {items.length > 0 && (
        <ul className="part-search-list" {...lb.listProps} aria-label="Parça sonuçları">
          {items.map((item, i) => (
            <li key={`${item.source}-${item.publicId}`} {...lb.optionProps(i)} className={`part-search-row ${i === lb.active ? 'is-active' : ''}`}>
              <span className="part-search-main">
                <strong>{item.name}</strong>
                <span className="muted">{detailLine(item)}</span>
              </span>
              <span className="part-search-stock">{stockText(item)}</span>
            </li>
          ))}
        </ul>
      )}
      {cursor && status.kind !== 'searching' && (
        <button type="button" className="btn btn-ghost btn-small" onClick={() => run(cleanSearch(text, 80), cursor)}>
          Daha fazla göster
        </button>
      )}
    </div>
  );
}
