// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmDialog } from './ConfirmDialog';
import { CopyButton } from './CopyButton';
import { FormPanel } from './FormPanel';
import { isModalOpen } from './modalStack';
import { ToastProvider, useToast } from './Toasts';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function Form({ onSubmit, pending = false, dirty = false, onClose = () => undefined }: { onSubmit: () => void; pending?: boolean; dirty?: boolean; onClose?: () => void }) {
  return (
    <FormPanel title="Yeni Müşteri" pending={pending} dirty={dirty} problem={null} onSubmit={onSubmit} onClose={onClose}>
      <label>
        Ad
        <input defaultValue="" />
      </label>
      <label>
        Not
        <textarea />
      </label>
    </FormPanel>
  );
}

describe('form panel', () => {
  it('submits on Enter in a field and on Ctrl+Enter in a text area, never on a held key', () => {
    const onSubmit = vi.fn();
    render(<Form onSubmit={onSubmit} />);
    const name = screen.getByLabelText('Ad');
    expect(document.activeElement).toBe(name);
    fireEvent.keyDown(name, { key: 'Enter' });
    fireEvent.keyDown(name, { key: 'Enter', repeat: true });
    fireEvent.keyDown(screen.getByLabelText('Not'), { key: 'Enter' });
    fireEvent.keyDown(screen.getByLabelText('Not'), { key: 'Enter', ctrlKey: true });
    expect(onSubmit).toHaveBeenCalledTimes(2);
  });

  it('does nothing while pending: no submit, no close, fields disabled', () => {
    const onSubmit = vi.fn();
    const onClose = vi.fn();
    render(<Form onSubmit={onSubmit} onClose={onClose} pending />);
    expect(screen.getByRole('button', { name: /Kaydediliyor…/ })).toBeTruthy();
    expect((screen.getByLabelText('Ad') as HTMLInputElement).closest('fieldset')?.disabled).toBe(true);
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Vazgeç' }));
    expect(onClose).not.toHaveBeenCalled();
  });

  it('asks before closing a form that holds input', () => {
    const onClose = vi.fn();
    render(<Form onSubmit={() => undefined} onClose={onClose} dirty />);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.getByText('Yazdığınız bilgiler kaydedilmedi. Formu kapatırsanız silinir.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Forma dön' }));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Kapat' }));
    fireEvent.click(screen.getByRole('button', { name: 'Değişiklikleri bırak' }));
    expect(onClose).toHaveBeenCalledOnce();
  });
});

describe('confirmation dialog', () => {
  function Host() {
    const [open, setOpen] = useState(false);
    return (
      <>
        <button onClick={() => setOpen(true)}>Sil</button>
        {open && <ConfirmDialog title="Silinsin mi?" text="Geri alınamaz." confirmLabel="Sil" onConfirm={() => setOpen(false)} onCancel={() => setOpen(false)} />}
      </>
    );
  }

  it('focuses cancel, keeps Tab inside, cancels on Escape and gives focus back', () => {
    render(<Host />);
    const opener = screen.getByRole('button', { name: 'Sil' });
    opener.focus();
    fireEvent.click(opener);
    const dialog = screen.getByRole('alertdialog');
    const cancel = screen.getByRole('button', { name: 'Vazgeç' });
    expect(document.activeElement).toBe(cancel);
    expect(isModalOpen()).toBe(true);
    fireEvent.keyDown(cancel, { key: 'Tab', shiftKey: true });
    expect(dialog.contains(document.activeElement)).toBe(true);
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(isModalOpen()).toBe(false);
    expect(document.activeElement).toBe(opener);
  });

  it('ignores Escape while its action is pending', () => {
    const onCancel = vi.fn();
    render(<ConfirmDialog title="t" confirmLabel="Sil" pending onConfirm={() => undefined} onCancel={onCancel} />);
    fireEvent.keyDown(screen.getByRole('alertdialog'), { key: 'Escape' });
    expect(onCancel).not.toHaveBeenCalled();
  });
});

describe('toasts and copy', () => {
  function Toaster() {
    const toast = useToast();
    return (
      <>
        <button onClick={() => toast('Birinci')}>1</button>
        <button onClick={() => toast({ text: 'İkinci', tone: 'bad' })}>2</button>
      </>
    );
  }

  it('shows one toast at a time, each for four seconds', () => {
    vi.useFakeTimers();
    render(
      <ToastProvider>
        <Toaster />
      </ToastProvider>,
    );
    fireEvent.click(screen.getByText('1'));
    act(() => vi.advanceTimersByTime(3000));
    fireEvent.click(screen.getByText('2'));
    expect(screen.queryByText('Birinci')).toBeNull();
    act(() => vi.advanceTimersByTime(3999));
    expect(screen.getByText('İkinci')).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText('İkinci')).toBeNull();
  });

  it.each([
    [() => Promise.resolve(), 'Kopyalandı'],
    [() => Promise.reject(new Error('denied')), 'Kopyalanamadı'],
  ])('copy shows and announces the clipboard outcome (%#)', async (writeText, text) => {
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    render(<CopyButton text="+905320001101" label="Telefon" />);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Telefon panoya al' })));
    expect(document.querySelector('.copy-result')?.textContent).toBe(text);
    await vi.waitFor(() => expect(document.querySelector('[aria-live="polite"]')?.textContent).toBe(text));
  });
});
