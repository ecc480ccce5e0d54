import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { problemOf } from '../foundation/api/problem';
import type { ApiGet } from '../foundation/api/request';
import { getDailyReport } from '../records/reports/api';
import { hostStandIn, serviceBinary, signInOwner, startService, type RunningService } from './service';

// The reads the home screen and the reports stand on, held to the screens' strict descriptions.
const binary = serviceBinary();

describe('home reads against the Workshop API service', () => {
  let service: RunningService;
  let get: ApiGet;

  beforeAll(async () => {
    service = await startService(binary);
    ({ get } = hostStandIn(service, await signInOwner(service)));
  }, 30_000);

  afterAll(async () => service?.stop());

  it.each(['DAY', 'WEEK', 'MONTH', 'YEAR'] as const)('answers the current %s report in its strict form', async (type) => {
    const report = await getDailyReport(get, { type, date: null });
    expect(report.period.isCurrent).toBe(true);
    expect(report.period.nextDate).toBeNull();
    expect(report.period.from < report.period.to).toBe(true);
    const { kpis } = report;
    expect(kpis.outstandingReceivableCents).toBeGreaterThanOrEqual(0);
    expect(report.events.length).toBeLessThanOrEqual(200);
  });

  it('counts the year as at least the day, and a past day is not current', async () => {
    const day = await getDailyReport(get, { type: 'DAY', date: null });
    const year = await getDailyReport(get, { type: 'YEAR', date: null });
    expect(year.kpis.startedServiceCount).toBeGreaterThanOrEqual(day.kpis.startedServiceCount);
    expect(year.kpis.collectedTodayCents).toBeGreaterThanOrEqual(day.kpis.collectedTodayCents);
    expect(year.kpis.outstandingReceivableCents).toBe(day.kpis.outstandingReceivableCents);
    if (day.period.previousDate) {
      const past = await getDailyReport(get, { type: 'DAY', date: day.period.previousDate });
      expect(past.period.isCurrent).toBe(false);
      expect(past.period.nextDate).toBe(day.period.key);
    }
    // A day after today is no period to report on.
    const tomorrow = new Date(Date.now() + 2 * 86_400_000).toISOString().slice(0, 10);
    const e = await getDailyReport(get, { type: 'DAY', date: tomorrow }).catch((x: unknown) => x);
    expect(problemOf(e).status).toBe(400);
  });

  it('serves the day figures and the open work', async () => {
    const summary = (await get('/api/operational-summary')) as Record<string, unknown>;
    const counts = (await get('/api/action-counts')) as Record<string, number>;
    expect(summary.openServiceCount).toBe(counts.activeServiceCount);
    expect(summary.maintenanceDueCount).toBe(counts.maintenanceCount);
    const today = (await get('/api/manager-ops/today')) as Record<string, unknown>;
    expect(today.openServiceCount).toBe(counts.activeServiceCount);
    const work = (await get('/api/incomplete-work')) as { items: { missing: string[] }[] };
    expect(work.items.every((i) => i.missing.length > 0)).toBe(true);
  });
});
