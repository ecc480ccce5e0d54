import { z } from 'zod';

// The notation every record description uses: string? is a string or null, int? a number or null.
export const str = z.string();
export const strN = z.string().nullable();
export const num = z.number().finite();
export const numN = z.number().finite().nullable();
export const int = z.number().int();
/** Money in kuruş: always a whole number. */
export const cents = z.number().int();
export const centsN = cents.nullable();
export const bool = z.boolean();
/** Stock and package quantities arrive either as text or as a number. */
export const qty = z.union([z.string(), z.number().finite(), z.null()]);
export const anyJson = z.unknown();
export const publicIdText = z.string().regex(/^[A-Za-z0-9_-]{1,64}$/);
