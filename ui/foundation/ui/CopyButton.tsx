import { useEffect, useState } from 'react';
import { announce } from './announce';
import { Icon } from './Icon';

export const COPY_FEEDBACK_MS = 2000;

export function CopyButton({ text, label }: { text: string; label: string }) {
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
    announce(outcome === 'done' ? 'Kopyalandı' : 'Kopyalanamadı');
  };

  return (
    <span className="copy">
      <button type="button" className="icon-btn icon-btn-small" title="Kopyala" aria-label={`${label} panoya al`} onClick={copy}>
        <Icon name={result === 'done' ? 'check' : 'copy'} size={15} />
      </button>
      {/* Read through the shared polite region; shown here for sighted users. */}
      {result && (
        <span className={`copy-result ${result === 'failed' ? 'is-bad' : ''}`} aria-hidden="true">
          {result === 'done' ? 'Kopyalandı' : 'Kopyalanamadı'}
        </span>
      )}
    </span>
  );
}
