import { TABS, type Tab } from './listModel';

export function ServiceTabs({ tab, counts, onChange }: { tab: Tab; counts: Partial<Record<Tab, number>>; onChange: (t: Tab) => void }) {
  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key !== 'ArrowRight' && e.key !== 'ArrowLeft') return;
    const i = TABS.findIndex((t) => t.id === tab);
    const next = TABS[(i + (e.key === 'ArrowRight' ? 1 : TABS.length - 1)) % TABS.length]!;
    onChange(next.id);
    e.preventDefault();
    (e.currentTarget.querySelector(`[data-tab="${next.id}"]`) as HTMLElement | null)?.focus();
  };
  return (
    <div className="svc-tabs" role="tablist" aria-label="Servis durumu" onKeyDown={onKeyDown}>
      {TABS.map((t) => {
        const n = counts[t.id];
        return (
          <button
            key={t.id}
            type="button"
            role="tab"
            data-tab={t.id}
            aria-selected={tab === t.id}
            tabIndex={tab === t.id ? 0 : -1}
            className={`svc-tab ${tab === t.id ? 'is-active' : ''}`}
            onClick={() => onChange(t.id)}
          >
            {t.label}
            {t.status !== null && n !== undefined ? ` (${n})` : ''}
          </button>
        );
      })}
    </div>
  );
}
