// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { announce } from './announce';
import { ConfirmDialog } from './ConfirmDialog';
import { Field } from './Field';
import { FormPanel } from './FormPanel';
import { layerCount } from './layerStack';
import { SidePanel } from './SidePanel';
import { Tabs } from './Tabs';
import { useListbox } from './useListbox';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const inert = (el: Element) => el.closest('[inert]') !== null;

// A list with a detail panel beside it; the panel opens a payment form over itself, and the
// form can ask before closing: the stack the workshop's Services screen builds.
function Screen() {
  const [record, setRecord] = useState(false);
  const [pay, setPay] = useState(false);
  return (
    <main>
      <button onClick={() => setRecord(true)}>SRV-1</button>
      {record && (
        <SidePanel title="34 ABC 12" modal={false} onClose={() => setRecord(false)}>
          <button onClick={() => setPay(true)}>Tahsilat Ekle</button>
          {pay && (
            <FormPanel title="Tahsilat" pending={false} dirty problem={null} onSubmit={() => undefined} onClose={() => setPay(false)}>
              <label>
                Tutar
                <input />
              </label>
            </FormPanel>
          )}
        </SidePanel>
      )}
    </main>
  );
}

describe('panels and dialogs as one stack', () => {
  it('makes everything beneath the top layer inert and gives focus back step by step', () => {
    render(<Screen />);
    const row = screen.getByRole('button', { name: 'SRV-1' });
    row.focus();
    fireEvent.click(row);

    // A detail panel beside its list: focus moves to its title, the list stays usable.
    const title = screen.getByRole('heading', { name: '34 ABC 12' });
    expect(document.activeElement).toBe(title);
    expect(inert(row)).toBe(false);

    const add = screen.getByRole('button', { name: 'Tahsilat Ekle' });
    add.focus();
    fireEvent.click(add);
    const amount = screen.getByLabelText('Tutar');
    expect(document.activeElement).toBe(amount);
    // The record panel beneath and the list are out of reach; the form is not.
    expect(inert(add)).toBe(true);
    expect(inert(row)).toBe(true);
    expect(inert(screen.getAllByRole('button', { name: 'Kapat' })[0]!)).toBe(true);
    expect(inert(amount)).toBe(false);

    // The leave question stacks on the form; the form goes inert under it.
    fireEvent.keyDown(window, { key: 'Escape' });
    const back = screen.getByRole('button', { name: 'Forma dön' });
    expect(document.activeElement).toBe(back);
    expect(inert(amount)).toBe(true);
    fireEvent.click(back);
    expect(inert(amount)).toBe(false);

    fireEvent.click(screen.getByRole('button', { name: 'Vazgeç' }));
    fireEvent.click(screen.getByRole('button', { name: 'Değişiklikleri bırak' }));
    expect(screen.queryByLabelText('Tutar')).toBeNull();
    expect(document.activeElement).toBe(add);
    expect(inert(add)).toBe(false);

    // Escape closes the record panel too and returns to the row.
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('heading', { name: '34 ABC 12' })).toBeNull();
    expect(document.activeElement).toBe(row);
    expect(document.querySelectorAll('[inert]')).toHaveLength(0);
    expect(layerCount()).toBe(0);
  });

  it('keeps the announcement region live under a modal and falls back to the panel when the opener is gone', () => {
    function Host() {
      const [ask, setAsk] = useState(false);
      const [opener, setOpener] = useState(true);
      return (
        <SidePanel title="Servis" onClose={() => undefined}>
          {opener && (
            <button
              onClick={() => {
                setAsk(true);
                setOpener(false);
              }}
            >
              Sil
            </button>
          )}
          {ask && <ConfirmDialog title="Silinsin mi?" confirmLabel="Sil" onConfirm={() => setAsk(false)} onCancel={() => setAsk(false)} />}
        </SidePanel>
      );
    }
    vi.useFakeTimers();
    render(<Host />);
    const del = screen.getByRole('button', { name: 'Sil' });
    del.focus();
    fireEvent.click(del);
    announce('Kopyalandı');
    act(() => vi.advanceTimersByTime(100));
    const region = document.querySelector('[aria-live="polite"]')!;
    expect(region.textContent).toBe('Kopyalandı');
    expect(inert(region)).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Vazgeç' }));
    expect(document.activeElement).toBe(screen.getByRole('heading', { name: 'Servis' }));
  });
});

// A form whose fields wait for a read, as the payment form waits for the record's payments.
function LateForm({ loaded }: { loaded: boolean }) {
  return (
    <FormPanel title="Tahsilat" pending={false} dirty={false} problem={null} onSubmit={() => undefined} onClose={() => undefined}>
      {loaded && (
        <label>
          Tutar
          <input />
        </label>
      )}
    </FormPanel>
  );
}

describe('form focus', () => {
  it('gives the first field focus when it arrives after opening, unless the user has moved on', () => {
    const { rerender } = render(<LateForm loaded={false} />);
    expect(document.activeElement).toBe(screen.getByRole('heading', { name: 'Tahsilat' }));
    rerender(<LateForm loaded />);
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Tutar' }));
    cleanup();

    const late = render(<LateForm loaded={false} />);
    screen.getByRole('button', { name: 'Vazgeç' }).focus();
    late.rerender(<LateForm loaded />);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Vazgeç' }));
  });
});

describe('listbox', () => {
  function Search({ onPick }: { onPick: (i: number) => void }) {
    const items = ['Fren balatası', 'Fren diski', 'Yağ filtresi'];
    const lb = useListbox({ count: items.length, onPick, wrap: true });
    return (
      <>
        <input aria-label="Parça ara" {...lb.fieldProps} />
        <ul {...lb.listProps} aria-label="Sonuçlar">
          {items.map((t, i) => (
            <li key={t} {...lb.optionProps(i)}>
              {t}
            </li>
          ))}
        </ul>
      </>
    );
  }

  it('exposes the highlighted option and picks it with Enter, never on a held key', () => {
    const onPick = vi.fn();
    render(<Search onPick={onPick} />);
    const field = screen.getByRole('combobox', { name: 'Parça ara' });
    const active = () => document.getElementById(field.getAttribute('aria-activedescendant')!)?.textContent;
    expect(active()).toBe('Fren balatası');
    fireEvent.keyDown(field, { key: 'ArrowUp' });
    expect(active()).toBe('Yağ filtresi');
    expect(screen.getByRole('option', { name: 'Yağ filtresi' }).getAttribute('aria-selected')).toBe('true');
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    fireEvent.keyDown(field, { key: 'Enter', repeat: true });
    expect(onPick).not.toHaveBeenCalled();
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(onPick).toHaveBeenCalledWith(1);
  });
});

describe('field and tabs', () => {
  it('ties the error and the hint to the control', () => {
    const { rerender } = render(<Field label="Tutar" hint="Kalan tutar: 100,00 ₺">{(c) => <input {...c} />}</Field>);
    const input = screen.getByLabelText('Tutar');
    expect(input.getAttribute('aria-invalid')).toBeNull();
    expect(document.getElementById(input.getAttribute('aria-describedby')!)?.textContent).toBe('Kalan tutar: 100,00 ₺');
    rerender(
      <Field label="Tutar" hint="Kalan tutar: 100,00 ₺" error="Tutar girin.">
        {(c) => <input {...c} />}
      </Field>,
    );
    expect(input.getAttribute('aria-invalid')).toBe('true');
    const read = input.getAttribute('aria-describedby')!.split(' ').map((id) => document.getElementById(id)?.textContent);
    expect(read).toEqual(['Tutar girin.', 'Kalan tutar: 100,00 ₺']);
  });

  it('moves among tabs with arrows, Home and End, with one Tab stop', () => {
    function Host() {
      const [v, setV] = useState<'a' | 'b' | 'c'>('b');
      return (
        <Tabs<'a' | 'b' | 'c'>
          label="Durum"
          value={v}
          onChange={setV}
          tabs={[
            { id: 'a', label: 'Tümü' },
            { id: 'b', label: 'Açık' },
            { id: 'c', label: 'Tamamlanan' },
          ]}
        />
      );
    }
    render(<Host />);
    const tab = (name: string) => screen.getByRole('tab', { name });
    expect(screen.getAllByRole('tab').map((t) => t.tabIndex)).toEqual([-1, 0, -1]);
    tab('Açık').focus();
    fireEvent.keyDown(tab('Açık'), { key: 'End' });
    expect(tab('Tamamlanan').getAttribute('aria-selected')).toBe('true');
    expect(document.activeElement).toBe(tab('Tamamlanan'));
    fireEvent.keyDown(tab('Tamamlanan'), { key: 'ArrowRight' });
    expect(document.activeElement).toBe(tab('Tümü'));
    fireEvent.keyDown(tab('Tümü'), { key: 'Home' });
    fireEvent.keyDown(tab('Tümü'), { key: 'ArrowLeft' });
    expect(document.activeElement).toBe(tab('Tamamlanan'));
  });
});
