import './reports.css';
import { useCallback, useState } from 'react';
import { ScreenHeader } from '../../foundation/shell/ScreenHeader';
import { Tabs } from '../../foundation/ui/Tabs';
import type { DailyReport } from './api';
import { DailyTab } from './DailyTab';
import { MonthlyTab } from './MonthlyTab';
import { PerformanceTab } from './PerformanceTab';
import type { Selection } from './periodRules';
import { useReportsClient } from './queries';

type Tab = 'daily' | 'monthly' | 'performance';

const TABS: { id: Tab; label: string }[] = [
  { id: 'daily', label: 'Günlük Rapor' },
  { id: 'monthly', label: 'Aylık Özet' },
  { id: 'performance', label: 'Servis Performansı' },
];

export default function ReportsScreen() {
  const { demo } = useReportsClient();
  const [tab, setTab] = useState<Tab>('daily');
  const [selection, setSelection] = useState<Selection>({ type: 'DAY', date: null });
  const [report, setReport] = useState<DailyReport | undefined>(undefined);
  const [year, setYear] = useState(() => new Date().getUTCFullYear());
  const onReport = useCallback((r: DailyReport) => setReport(r), []);
  return (
    <div className="screen rpt-screen">
      <ScreenHeader title="Raporlar" />
      <div className="screen-body">
        {demo && (
          <div className="demo-ribbon" role="note">
            <strong>Demo veri</strong> · Örnek işletmenin raporu gösteriliyor.
          </div>
        )}
        <Tabs<Tab>
          label="Görünüm"
          tabs={TABS}
          value={tab}
          onChange={setTab}
          className="svc-tabs"
          tabClassName="svc-tab"
        />
        {tab === 'daily' && <DailyTab selection={selection} onSelect={setSelection} onReport={onReport} />}
        {tab === 'monthly' && (
          <MonthlyTab
            period={report?.period}
            year={year}
            onYear={setYear}
            onOpenMonth={(month, current) => {
              setSelection({ type: 'MONTH', date: current ? null : `${month}-01` });
              setTab('daily');
            }}
          />
        )}
        {tab === 'performance' && <PerformanceTab />}
      </div>
    </div>
  );
}
