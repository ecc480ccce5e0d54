import { Tabs } from '../../foundation/ui/Tabs';
import { TABS, type Tab } from './listModel';

export function ServiceTabs({ tab, counts, onChange }: { tab: Tab; counts: Partial<Record<Tab, number>>; onChange: (t: Tab) => void }) {
  const items = TABS.map((t) => {
    const n = counts[t.id];
    return { id: t.id, label: `${t.label}${t.status !== null && n !== undefined ? ` (${n})` : ''}` };
  });
  return <Tabs tabs={items} value={tab} onChange={onChange} label="Servis durumu" className="svc-tabs" tabClassName="svc-tab" />;
}
