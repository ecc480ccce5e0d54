/** Prefixes of idempotency ids by operation; the service reads them when it reconciles retries. */
export const REQUEST_ID_PREFIX = {
  customerCreate: 'dsc-',
  vehicleCreate: 'dsv-',
  quoteCreate: 'dsq-',
  serviceStart: 'dss-',
  partJob: 'dsp-',
  amountsDraft: 'dse-',
  collection: 'dst-',
  maintenanceCreate: 'dsm-',
  maintenanceFollowUp: 'dsn-',
  maintenanceContact: 'dsk-',
  shopDataExport: 'sde-',
  dataImport: 'sdi-',
  plain: '',
} as const;

export type RequestIdOperation = keyof typeof REQUEST_ID_PREFIX;

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

/** Made once per user attempt; the caller keeps it to resend the same attempt. */
export function newRequestId(operation: RequestIdOperation = 'plain'): string {
  return `${REQUEST_ID_PREFIX[operation]}${crypto.randomUUID().toLowerCase()}`;
}

export function isRequestId(value: string, operation: RequestIdOperation = 'plain'): boolean {
  const prefix = REQUEST_ID_PREFIX[operation];
  return value.startsWith(prefix) && UUID.test(value.slice(prefix.length));
}
