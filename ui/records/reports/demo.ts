import type { QueryRecord } from '../../foundation/api/request';
import type { DemoRoutes } from '../../foundation/demo/demoApi';
import { istanbulDay } from '../../foundation/format/dates';
import { addDays, MONTHS, weekStart, type PeriodType } from './periodRules';

// The sample workshop's report: invented figures that stay the same for a given period, so
// stepping back and forth shows the same numbers. Every value is invented.

const FIRST_DAY = '2024-03-04';
const startOf = (day: string) => new Date(Date.parse(`${day}T00:00:00+03:00`)).toISOString();

function bounds(type: PeriodType, day: string): { from: string; to: string; label: string; prev: string | null; next: string | null } {
  const [y, m] = [Number(day.slice(0, 4)), Number(day.slice(5, 7))];
  let from: string, to: string, label: string;
  if (type === 'DAY') [from, to, label] = [day, addDays(day, 1), day];
  else if (type === 'WEEK') {
    from = weekStart(day);
    to = addDays(from, 7);
    label = `${Number(from.slice(8))} ${MONTHS[Number(from.slice(5, 7)) - 1]} – ${Number(addDays(to, -1).slice(8))} ${MONTHS[Number(addDays(to, -1).slice(5, 7)) - 1]} ${addDays(to, -1).slice(0, 4)}`;
  } else if (type === 'MONTH') {
    from = `${day.slice(0, 7)}-01`;
    to = new Date(Date.UTC(y, m, 1)).toISOString().slice(0, 10);
    label = `${MONTHS[m - 1]} ${y}`;
  } else [from, to, label] = [`${y}-01-01`, `${y + 1}-01-01`, String(y)];
  const today = istanbulDay(new Date());
  const prevDay = addDays(from, -1);
  return { from, to, label, prev: prevDay < FIRST_DAY ? null : prevDay, next: to > today ? null : to };
}

function seeded(key: string): () => number {
  let h = 2166136261;
  for (const c of key) h = Math.imul(h ^ c.charCodeAt(0), 16777619);
  return () => {
    h = Math.imul(h ^ (h >>> 15), 2246822507) >>> 0;
    return h / 4294967296;
  };
}

const bps = (parts: number[]) => {
  const total = parts.reduce((a, b) => a + Math.max(0, b), 0);
  return parts.map((p) => (total <= 0 || p < 0 ? 0 : Math.round((p / total) * 10_000)));
};

function dailyReport(query: QueryRecord) {
  const type = (query.period ?? 'DAY') as PeriodType;
  const today = istanbulDay(new Date());
  const day = query.date ?? today;
  const b = bounds(type, day);
  const current = today >= b.from && today < b.to;
  const rnd = seeded(`${type}${b.from}`);
  const scale = { DAY: 1, WEEK: 6, MONTH: 24, YEAR: 280 }[type];
  const n = (max: number) => Math.round(rnd() * max * scale);
  const [completed, started, carried] = [n(3), n(2), current ? 2 : 0];
  const [labor, parts] = [n(180_000), n(260_000)];
  const vat = Math.round((labor + parts) * 0.2);
  const pay = [n(150_000), n(220_000), n(90_000), 0];
  const exp = [n(12_000), n(3_000), n(4_500), 0, n(1_500)];
  const eq = [n(8_000), 0, n(5_000), 0];
  const activity = [completed, started, carried];
  const act = bps(activity);
  const rev = bps([labor, parts, vat, 0]);
  const pays = bps(pay);
  const exps = bps(exp);
  const eqs = bps(eq);
  const at = (h: number) => new Date(Date.parse(startOf(b.from)) + h * 3_600_000).toISOString();
  const events = [
    { id: 'ev-1', kind: 'SERVICE_STARTED', occurredAt: at(9), title: 'Periyodik bakım', subtitle: 'Ayşe Yıldırım', amountCents: null, actorName: 'Kemal Aydın', customerName: 'Ayşe Yıldırım', customerPublicId: 'demo-cus-1', plateNumber: '34ABC123', servicePublicId: 'demo-svc-1', quotePublicId: null },
    { id: 'ev-2', kind: 'PAYMENT', occurredAt: at(11), title: '1.500,00₺', subtitle: '34 ABC 123', amountCents: 150_000, actorName: 'Kemal Aydın', customerName: 'Ayşe Yıldırım', customerPublicId: 'demo-cus-1', plateNumber: '34ABC123', servicePublicId: 'demo-svc-1', quotePublicId: null, paymentMethod: 'CARD' },
    { id: 'ev-3', kind: 'BASIC_EXPENSE', occurredAt: at(12), title: 'Yakıt', subtitle: null, amountCents: 45_050, actorName: 'Kemal Aydın', customerName: null, customerPublicId: null, plateNumber: null, servicePublicId: null, quotePublicId: null, expensePublicId: 'demo-exp-1', expenseCategory: 'FUEL', paymentMethod: 'CASH' },
    { id: 'ev-4', kind: 'SERVICE_COMPLETED', occurredAt: at(15), title: 'Fren balatası değişimi', subtitle: 'Mehmet Öztürk', amountCents: null, actorName: 'Ahmet Yılmaz', customerName: 'Mehmet Öztürk', customerPublicId: 'demo-cus-2', plateNumber: '06KL4521', servicePublicId: 'demo-svc-2', quotePublicId: null },
    { id: 'ev-5', kind: 'CUSTOMER_CREATED', occurredAt: at(16), title: 'Yeni müşteri', subtitle: null, amountCents: null, actorName: null, customerName: 'Zeynep Çelik', customerPublicId: 'demo-cus-4', plateNumber: null, servicePublicId: null, quotePublicId: null },
  ].filter((e) => e.occurredAt < new Date().toISOString());
  return {
    period: { type, key: `${type}:${b.from}`, label: b.label, from: startOf(b.from), to: startOf(b.to), isCurrent: current, earliestDate: FIRST_DAY, latestDate: today, previousDate: b.prev, nextDate: b.next },
    day: { from: startOf(b.from), to: startOf(b.to), label: b.label, timeZone: 'Europe/Istanbul' },
    kpis: { collectedTodayCents: pay.reduce((a, c) => a + c, 0), outstandingReceivableCents: 1_245_000, startedServiceCount: started + completed, completedServiceCount: completed },
    analytics: {
      activity: { rule: 'CURRENT_STATE_PARTITION', totalCount: completed + started + carried, slices: (['COMPLETED', 'STARTED_OPEN', 'CARRIED_OPEN'] as const).map((key, i) => ({ key, count: activity[i]!, ratioBps: act[i]! })) },
      revenue: { totalCents: labor + parts + vat, slices: (['LABOR', 'PARTS', 'VAT', 'UNCLASSIFIED'] as const).map((key, i) => ({ key, amountCents: [labor, parts, vat, 0][i]!, ratioBps: rev[i]! })) },
      payments: { methodRecorded: true, totalCents: pay.reduce((a, c) => a + c, 0), slices: (['CASH', 'CARD', 'TRANSFER', 'OTHER'] as const).map((key, i) => ({ key, amountCents: pay[i]!, ratioBps: pays[i]! })) },
      expenses: { count: exp.filter((x) => x > 0).length, totalCents: exp.reduce((a, c) => a + c, 0), slices: (['FUEL', 'MARKET', 'RESTAURANT_CAFE', 'STATIONERY', 'TAXI'] as const).map((key, i) => ({ key, amountCents: exp[i]!, count: exp[i]! > 0 ? 1 : 0, ratioBps: exps[i]! })) },
      equipmentExpenses: { count: eq.filter((x) => x > 0).length, totalCents: eq.reduce((a, c) => a + c, 0), slices: (['HAND_TOOLS', 'MACHINERY', 'OFFICE_TECHNOLOGY', 'RENOVATION'] as const).map((key, i) => ({ key, amountCents: eq[i]!, count: eq[i]! > 0 ? 1 : 0, ratioBps: eqs[i]! })) },
    },
    events,
    eventsTruncated: false,
  };
}

function monthlySeries(query: QueryRecord) {
  const year = Number(query.year);
  const thisMonth = istanbulDay(new Date()).slice(0, 7);
  const zero = {
    completedServiceCount: 0,
    revenueCents: 0,
    vatCents: 0,
    collectedCents: 0,
    expenseCents: 0,
    basicExpenseCents: 0,
    basicExpenseCount: 0,
    equipmentExpenseCents: 0,
    equipmentExpenseCount: 0,
    expenseVatCents: 0,
    expenseWithVatCount: 0,
    costCents: 0,
    profitCents: 0,
    missingCostCount: 0,
  };
  const noMethods = () => ({ CASH: 0, CARD: 0, TRANSFER: 0, OTHER: 0 });
  const months = MONTHS.map((label, i) => {
    const month = `${year}-${String(i + 1).padStart(2, '0')}`;
    const future = month > thisMonth;
    if (future || month < FIRST_DAY.slice(0, 7)) return { month, label, isFuture: future, ...zero, collectedByMethodCents: noMethods() };
    const rnd = seeded(month);
    const revenue = Math.round(2_000_000 + rnd() * 3_000_000);
    const cost = Math.round(revenue * 0.55);
    const basic = Math.round(rnd() * 250_000);
    const equipment = Math.round(rnd() * 150_000);
    const collected = Math.round(revenue * 0.9);
    const card = Math.round(collected * 0.5);
    const transfer = Math.round(collected * 0.2);
    const basicCount = 4 + Math.round(rnd() * 6);
    const equipmentCount = Math.round(rnd() * 2);
    return {
      month,
      label,
      isFuture: false,
      completedServiceCount: 20 + Math.round(rnd() * 30),
      revenueCents: revenue,
      vatCents: Math.round(revenue / 6),
      collectedCents: collected,
      collectedByMethodCents: { CASH: collected - card - transfer, CARD: card, TRANSFER: transfer, OTHER: 0 },
      expenseCents: basic + equipment,
      basicExpenseCents: basic,
      basicExpenseCount: basicCount,
      equipmentExpenseCents: equipment,
      equipmentExpenseCount: equipmentCount,
      expenseVatCents: Math.round(basic / 12),
      expenseWithVatCount: Math.round(basicCount / 2),
      costCents: cost,
      profitCents: revenue - cost,
      missingCostCount: Math.round(rnd() * 3),
    };
  });
  const totals = { ...zero };
  const methods = noMethods();
  for (const m of months) {
    for (const k of Object.keys(zero) as (keyof typeof zero)[]) totals[k] += m[k];
    for (const k of Object.keys(methods) as (keyof typeof methods)[]) methods[k] += m.collectedByMethodCents[k];
  }
  return { year, months, totals: { ...totals, collectedByMethodCents: methods } };
}

export const reportsDemo: DemoRoutes = {
  get(path, query) {
    if (path === '/api/daily-report') return dailyReport(query);
    if (path === '/api/financial-management/monthly-series') return monthlySeries(query);
    return undefined;
  },
};

