import { useId, useRef } from 'react';
import { asKurus, formatMoney } from '../../foundation/format/money';
import { Icon } from '../../foundation/ui/Icon';
import type { PartSearchItem, SearchParts } from './api';
import { amountOf, costApplies, isMeasuredLine, type EditableLine } from './editableLine';
import type { LineErrors } from './formValues';
import { applyPick, changeKind, unbind } from './lineEdits';
import { rateText } from './lineMath';
import { PartSearch } from './PartSearch';

interface Props {
  /** Position in the editor, counted from 0; every field of the row is named with it. */
  index: number;
  line: EditableLine;
  errors: LineErrors | undefined;
  readOnly: boolean;
  vatRuleOn: boolean;
  searchParts: SearchParts;
  searching: boolean;
  note: string | null;
  onSearch: (open: boolean) => void;
  onChange: (l: EditableLine, focus?: 'unitAmount' | 'quantity') => void;
  onRemove: () => void;
}

type Field = 'title' | 'quantity' | 'unitAmount' | 'unitCost';

function Err({ id, text }: { id: string; text: string | undefined }) {
  return text ? (
    <span id={id} className="field-error">
      {text}
    </span>
  ) : null;
}

export function LineRow({ index, line, errors, readOnly, vatRuleOn, searchParts, searching, note, onSearch, onChange, onRemove }: Props) {
  const pickButton = useRef<HTMLButtonElement>(null);
  const base = useId();
  // Every row has the same columns: the row number tells a screen reader which "Adet" this is.
  const row = `${index + 1}. satır`;
  const named = (label: string) => `${label}, ${row}`;
  const errorId = (f: Field) => `${base}-${f}`;
  const wiring = (f: Field) => ({ 'aria-invalid': errors?.[f] ? true : undefined, 'aria-describedby': errors?.[f] ? errorId(f) : undefined });
  const set = (patch: Partial<EditableLine>) => onChange({ ...line, ...patch });
  const measured = isMeasuredLine(line);
  const amount = amountOf(line);
  const isPart = line.kind === 'PART';
  const bindingLabel = line.source === 'SHOP_CARD' ? 'Stok kartı' : line.source === 'CATALOG' ? 'Katalog' : null;

  const pick = (item: PartSearchItem) => {
    const r = applyPick(line, item);
    onSearch(false);
    onChange(r.line, r.focus);
  };

  return (
    <div className="line-row" data-key={line.key}>
      <div className="line-cells">
        <select
          aria-label={named('Tür')}
          className="line-kind"
          value={line.kind}
          disabled={readOnly || line.kindLocked}
          onChange={(e) => onChange(changeKind(line, e.target.value as EditableLine['kind'], vatRuleOn))}
        >
          <option value="OPERATION">İşlem</option>
          <option value="PART">Parça</option>
        </select>
        <div className="line-title">
          <input
            aria-label={named('İşlem / Parça Adı')}
            {...wiring('title')}
            data-field="title"
            className={errors?.title ? 'is-invalid' : ''}
            maxLength={200}
            value={line.title}
            readOnly={readOnly}
            onChange={(e) => set({ title: e.target.value })}
          />
          {isPart && (
            <div className="line-binding">
              {bindingLabel && (
                <span className="chip chip-info">
                  {bindingLabel}
                  {line.part?.code ? ` · ${line.part.code}` : ''}
                </span>
              )}
              {!readOnly && (
                <button ref={pickButton} type="button" className="link-btn" aria-label={named('Parça seç')} aria-expanded={searching} onClick={() => onSearch(!searching)}>
                  Parça seç
                </button>
              )}
              {!readOnly && bindingLabel && (
                <button type="button" className="link-btn" onClick={() => onChange(unbind(line))}>
                  Bağlantıyı kaldır
                </button>
              )}
            </div>
          )}
          <Err id={errorId('title')} text={errors?.title} />
        </div>
        <div className="line-qty">
          <input
            aria-label={named(measured ? (line.unit === 'LITER' ? 'Miktar (L)' : 'Miktar (Kg)') : 'Adet')}
            {...wiring('quantity')}
            data-field="quantity"
            inputMode="decimal"
            className={errors?.quantity ? 'is-invalid' : ''}
            maxLength={measured ? 10 : 3}
            value={line.quantity}
            readOnly={readOnly}
            onChange={(e) => set({ quantity: e.target.value })}
          />
          <Err id={errorId('quantity')} text={errors?.quantity} />
        </div>
        <div className="line-price">
          <input
            aria-label={named('Birim fiyat (KDV hariç)')}
            {...wiring('unitAmount')}
            title="Birim fiyat (KDV hariç)"
            data-field="unitAmount"
            inputMode="decimal"
            className={errors?.unitAmount ? 'is-invalid' : ''}
            maxLength={20}
            value={line.unitAmount}
            readOnly={readOnly}
            onChange={(e) => set({ unitAmount: e.target.value })}
          />
          {isPart && line.vat && (
            <select
              aria-label={named('KDV')}
              className="line-vat"
              disabled={readOnly}
              value={line.vat.inclusive ? 'in' : 'ex'}
              onChange={(e) => set({ vat: { ...line.vat!, inclusive: e.target.value === 'in' } })}
            >
              <option value="in">KDV dahil {rateText(line.vat.rateBps)}</option>
              <option value="ex">KDV hariç {rateText(line.vat.rateBps)}</option>
            </select>
          )}
          <Err id={errorId('unitAmount')} text={errors?.unitAmount} />
        </div>
        <div className="line-cost">
          {costApplies(line) ? (
            <>
              <input
                aria-label={named('Birim maliyet')}
                {...wiring('unitCost')}
                data-field="unitCost"
                inputMode="decimal"
                className={errors?.unitCost ? 'is-invalid' : ''}
                maxLength={20}
                value={line.unitCost}
                readOnly={readOnly}
                onChange={(e) => set({ unitCost: e.target.value })}
              />
              {isPart && line.source !== 'SHOP_CARD' && !readOnly && (
                <label className="line-offstock">
                  <input type="checkbox" aria-label={named('Stok dışı')} checked={line.offStock} onChange={(e) => set({ offStock: e.target.checked })} /> Stok dışı
                </label>
              )}
            </>
          ) : (
            <span className="muted">Stoktan</span>
          )}
          {isPart && line.source === 'SHOP_CARD' && !readOnly && (
            <label className="line-offstock">
              <input
                type="checkbox"
                aria-label={named('Stok dışı')}
                checked={line.offStock}
                onChange={(e) => set({ offStock: e.target.checked, unitCost: e.target.checked ? line.unitCost : '' })}
              />{' '}
              Stok dışı
            </label>
          )}
          <Err id={errorId('unitCost')} text={errors?.unitCost} />
        </div>
        <div className="line-amount">{amount === null ? '—' : formatMoney(asKurus(amount)!)}</div>
        <div className="line-remove">
          {!readOnly && (
            <button type="button" className="icon-btn icon-btn-small" aria-label={named('Satırı kaldır')} title="Satırı kaldır" onClick={onRemove}>
              <Icon name="close" size={15} />
            </button>
          )}
        </div>
      </div>
      {searching && (
        <PartSearch
          searchParts={searchParts}
          withVat={vatRuleOn}
          onPick={pick}
          onClose={() => {
            onSearch(false);
            pickButton.current?.focus();
          }}
        />
      )}
      {note && <p className="line-note">{note}</p>}
    </div>
  );
}
