import { z } from 'zod';
import type { ApiGet } from '../../foundation/api/request';
import { parseAnswer } from '../../foundation/api/validate';
import { outstandingPageSchema, type OutstandingPage } from '../../records/customers/api';

const count = z.number().int().nonnegative();
export const actionCountsSchema = z.object({ activeServiceCount: count, maintenanceCount: count, outstandingPaymentCount: count, quoteCount: count }).strict();
export type ActionCounts = z.infer<typeof actionCountsSchema>;

export async function getActionCounts(get: ApiGet): Promise<ActionCounts> {
  return parseAnswer(actionCountsSchema, await get('/api/action-counts'));
}

export async function listOutstandingPayments(get: ApiGet, partJobs: boolean): Promise<OutstandingPage> {
  return parseAnswer(outstandingPageSchema, await get('/api/outstanding-payments', { limit: '100', includeKinds: partJobs ? 'PART_JOB' : undefined }));
}
