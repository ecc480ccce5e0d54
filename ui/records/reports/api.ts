import { z } from 'zod';
import { bool, int, str, strN } from '../../foundation/api/fields';
import { BAD_RESPONSE, fail, REQUEST_REFUSED } from '../../foundation/api/problem';
import type { ApiGet } from '../../foundation/api/request';
import { parseAnswer } from '../../foundation/api/validate';
import { isCalendarDay } from '../../foundation/format/dates';
import type { PeriodType, Selection } from './periodRules';

const count = z.number().int().nonnegative();
const bps = z.number().int().min(0).max(10_000);
const day = z.string().refine(isCalendarDay);

export const periodSchema = z
  .object({
    type: z.enum(['DAY', 'WEEK', 'MONTH', 'YEAR']),
    key: str,
    label: str,
    from: str,
    to: str,
    isCurrent: bool,
    earliestDate: day,
    latestDate: day,
    previousDate: day.nullable(),
    nextDate: day.nullable(),
  })
  .strict();
export type ReportPeriod = z.infer<typeof periodSchema>;

const expenseSlice = <K extends [string, ...string[]]>(keys: K) => z.object({ key: z.enum(keys), amountCents: z.number().int().nonnegative(), count, ratioBps: bps }).strict();

export const analyticsSchema = z
  .object({
    activity: z
      .object({
        rule: z.literal('CURRENT_STATE_PARTITION'),
        totalCount: count,
        slices: z.array(z.object({ key: z.enum(['COMPLETED', 'STARTED_OPEN', 'CARRIED_OPEN']), count, ratioBps: bps }).strict()),
      })
      .strict(),
    revenue: z.object({ totalCents: int, slices: z.array(z.object({ key: z.enum(['LABOR', 'PARTS', 'VAT', 'UNCLASSIFIED']), amountCents: int, ratioBps: bps }).strict()) }).strict(),
    payments: z
      .object({ methodRecorded: bool, totalCents: int, slices: z.array(z.object({ key: z.enum(['CASH', 'CARD', 'TRANSFER', 'OTHER']), amountCents: int, ratioBps: bps }).strict()).max(4) })
      .strict(),
    expenses: z.object({ count, totalCents: int, slices: z.array(expenseSlice(['FUEL', 'MARKET', 'RESTAURANT_CAFE', 'STATIONERY', 'TAXI'])) }).strict(),
    equipmentExpenses: z.object({ count, totalCents: int, slices: z.array(expenseSlice(['HAND_TOOLS', 'MACHINERY', 'OFFICE_TECHNOLOGY', 'RENOVATION'])) }).strict(),
  })
  .strict();
export type ReportAnalytics = z.infer<typeof analyticsSchema>;

export const eventSchema = z
  .object({
    id: str,
    kind: z.enum(['SERVICE_STARTED', 'SERVICE_COMPLETED', 'PAYMENT', 'PAYMENT_CORRECTION', 'QUOTE_CREATED', 'CUSTOMER_CREATED', 'VEHICLE_CREATED', 'CUSTOMER_ASSIGNED', 'BASIC_EXPENSE', 'EQUIPMENT_EXPENSE']),
    occurredAt: str,
    title: str,
    subtitle: strN,
    amountCents: int.nullable(),
    actorName: strN,
    customerName: strN,
    customerPublicId: strN,
    plateNumber: strN,
    servicePublicId: strN,
    quotePublicId: strN,
    vehiclePublicId: strN.optional(),
    expensePublicId: strN.optional(),
    expenseName: strN.optional(),
    expenseCategory: strN.optional(),
    equipmentSubcategory: strN.optional(),
    paymentMethod: strN.optional(),
  })
  .strict();

export const dailyReportSchema = z
  .object({
    period: periodSchema,
    day: z.object({ from: str, to: str, label: str, timeZone: z.literal('Europe/Istanbul') }).strict(),
    kpis: z.object({ collectedTodayCents: int, outstandingReceivableCents: int, startedServiceCount: count, completedServiceCount: count }).strict(),
    analytics: analyticsSchema,
    events: z.array(eventSchema),
    eventsTruncated: bool,
  })
  .strict();
export type DailyReport = z.infer<typeof dailyReportSchema>;

const figures = {
  completedServiceCount: count,
  revenueCents: int,
  vatCents: int,
  collectedCents: int,
  collectedByMethodCents: z.object({ CASH: int, CARD: int, TRANSFER: int, OTHER: int }).strict(),
  expenseCents: int,
  basicExpenseCents: int,
  basicExpenseCount: count,
  equipmentExpenseCents: int,
  equipmentExpenseCount: count,
  expenseVatCents: int,
  expenseWithVatCount: count,
  costCents: int,
  profitCents: int,
  missingCostCount: count,
};

export const monthlySeriesSchema = z
  .object({
    year: int,
    months: z.array(z.object({ month: z.string().regex(/^\d{4}-(0[1-9]|1[0-2])$/), label: str, isFuture: bool, ...figures }).strict()).length(12),
    totals: z.object(figures).strict(),
  })
  .strict();
export type MonthlySeries = z.infer<typeof monthlySeriesSchema>;

export async function getDailyReport(get: ApiGet, s: Selection): Promise<DailyReport> {
  if (s.date !== null && !isCalendarDay(s.date)) fail(REQUEST_REFUSED);
  const answer = parseAnswer(
    dailyReportSchema,
    await get('/api/daily-report', {
      period: s.type,
      date: s.date ?? undefined,
      includeEquipmentExpenseEvents: 'true',
      includeExpenseEvents: 'true',
      includeLinkEvents: 'true',
      includePaymentMethods: 'true',
    }),
  );
  // An answer about another kind of period is not the answer asked for.
  if (answer.period.type !== s.type) fail(BAD_RESPONSE);
  return answer;
}

export async function getMonthlySeries(get: ApiGet, year: number): Promise<MonthlySeries> {
  if (!Number.isInteger(year) || year < 2000 || year > 2100) fail(REQUEST_REFUSED);
  const answer = parseAnswer(monthlySeriesSchema, await get('/api/financial-management/monthly-series', { year: String(year) }));
  if (answer.year !== year) fail(BAD_RESPONSE);
  return answer;
}

export type { PeriodType };
