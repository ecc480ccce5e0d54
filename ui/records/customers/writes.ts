import { z } from 'zod';
import type { ApiWrite } from '../../foundation/api/request';
import { isRequestId } from '../../foundation/api/requestId';
import { checkBody, expectSameRecord, parseAnswer, writeId } from '../../foundation/api/validate';
import { E164_PATTERN } from '../../foundation/format/phone';
import { customerSchema, type Customer } from './api';

const trimmed = (min: number, max: number) => z.string().refine((t) => t.trim().length >= min && t.trim().length <= max);

const individual = {
  customerType: z.literal('INDIVIDUAL'),
  fullName: trimmed(1, 121),
  phone: z.string().regex(E164_PATTERN),
};
const corporate = {
  customerType: z.literal('CORPORATE'),
  institutionName: trimmed(1, 160),
  taxIdentityNumber: z.string().regex(/^(\d{10}|\d{11})$/),
  phone: z.string().regex(E164_PATTERN),
};
const requestId = z.string().refine((v) => isRequestId(v, 'customerCreate'));

export const createCustomerBodySchema = z.union([
  z.object({ ...individual, note: z.string().min(1).max(20_000).optional(), clientRequestId: requestId }).strict(),
  z.object({ ...corporate, note: z.string().min(1).max(20_000).optional(), clientRequestId: requestId }).strict(),
]);
export type CreateCustomerBody = z.infer<typeof createCustomerBodySchema>;

export const updateCustomerBodySchema = z.union([
  z.object({ ...individual, note: z.string().max(20_000) }).strict(),
  z.object({ ...corporate, note: z.string().max(20_000) }).strict(),
]);
export type UpdateCustomerBody = z.infer<typeof updateCustomerBodySchema>;

export const successSchema = z.object({ success: z.literal(true) }).strict();

export async function createCustomer(write: ApiWrite, body: CreateCustomerBody): Promise<Customer> {
  const checked = checkBody(createCustomerBodySchema, body);
  return parseAnswer(customerSchema, await write('POST', '/api/customers', checked));
}

export async function updateCustomer(write: ApiWrite, publicId: string, body: UpdateCustomerBody): Promise<Customer> {
  const path = `/api/customers/${writeId(publicId)}`;
  const checked = checkBody(updateCustomerBodySchema, body);
  const answer = parseAnswer(customerSchema, await write('PATCH', path, checked));
  return expectSameRecord(answer, answer.publicId, publicId);
}

export async function archiveCustomer(write: ApiWrite, publicId: string): Promise<void> {
  parseAnswer(successSchema, await write('POST', `/api/customers/${writeId(publicId)}/archive`, {}));
}

export async function restoreCustomer(write: ApiWrite, publicId: string): Promise<void> {
  parseAnswer(successSchema, await write('POST', `/api/customers/${writeId(publicId)}/restore`, {}));
}
