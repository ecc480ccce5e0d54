import { useEffect, useState } from 'react';
import { announce } from './announce';
import { Icon } from './Icon';

export const COPY_FEEDBACK_MS = 2000;

/** `doneText` replaces the shared "Kopyalandı" where a page words its feedback itself. */
export function CopyButton({ text, label, doneText = 'Kopyalandı' }: { text: string; label: string; doneText?: string }) {
  const [result, setResult] = useState<'done' | 'failed' | null>(null);

  useEffect(() => {
    if (!result) return;
    const timer = setTimeout(() => setResult(null), COPY_FEEDBACK_MS);
    return () => clearTimeout(timer);
  }, [result]);

  const copy = async () => {
    let outcome: 'done' | 'failed';
    try {
      await navigator.clipboard.writeText(text);
      outcome = 'done';
    } catch {
      outcome = 'failed';
    }
    setResult(outcome);
    announce(outcome === 'done' ? doneText : 'Kopyalanamadı');
  };

  return (
    <span className="copy">
      <button type="button" className="icon-btn icon-btn-small" title="Kopyala" aria-label={`${label} panoya al`} onClick={copy}>
        <Icon name={result === 'done' ? 'check' : 'copy'} size={15} />
      </button>
      {/* Read through the shared polite region; shown here for sighted users. */}
      {result && (
        <span className={`copy-result ${result === 'failed' ? 'is-bad' : ''}`} aria-hidden="true">
          {result === 'done' ? doneText : 'Kopyalanamadı'}
        </span>
      )}
    </span>
  );
}
