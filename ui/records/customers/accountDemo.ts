import type { DemoRoutes } from '../../foundation/demo/demoApi';
import { DEMO_SERVICE_RECORDS } from '../../operations/services/demo';
import { conflict, demoId, demoNow, notFound } from '../vehicles/demoStore';
import type { AccountEntry, AccountSummary, CollectionResult, OpenJob } from './account';

// The sample workshop's running accounts: its visits as jobs, and collections kept in memory
// with the same rules the service applies, so demo mode shows the whole road.

interface DemoAllocation {
  publicId: string;
  job: string;
  amountCents: number;
  releasedAt: string | null;
}
interface DemoCollection {
  publicId: string;
  customer: string;
  amountCents: number;
  paymentMethod: string;
  receivedAt: string;
  note: string | null;
  reversedAt: string | null;
  allocations: DemoAllocation[];
}

const collections: DemoCollection[] = [];
const answered = new Map<string, { body: string; result: CollectionResult }>();

function jobsOf(customer: string) {
  return DEMO_SERVICE_RECORDS.filter((s) => s.vehicle?.customer?.publicId === customer && s.status !== 'CANCELLED');
}

function allocated(job: string): number {
  return collections.flatMap((c) => c.allocations).reduce((n, a) => (a.job === job && a.releasedAt === null ? n + a.amountCents : n), 0);
}

function jobFigures(s: (typeof DEMO_SERVICE_RECORDS)[number]) {
  const total = s.totalPriceCents ?? 0;
  const paid = (s.paidAmountCents ?? 0) + allocated(s.publicId);
  return { total, paid, remaining: Math.max(0, total - paid) };
}

function credit(c: DemoCollection): number {
  return c.reversedAt ? 0 : c.amountCents - c.allocations.reduce((n, a) => (a.releasedAt === null ? n + a.amountCents : n), 0);
}

function summary(customer: string): AccountSummary {
  let charged = 0;
  let paid = 0;
  let open = 0;
  for (const s of jobsOf(customer)) {
    const f = jobFigures(s);
    charged += f.total;
    paid += f.paid;
    if (f.remaining > 0) open += 1;
  }
  const unallocated = collections.filter((c) => c.customer === customer).reduce((n, c) => n + credit(c), 0);
  return { totalChargedCents: charged, totalPaidCents: paid, unallocatedCreditCents: unallocated, balanceCents: charged - paid - unallocated, outstandingJobCount: open };
}

function result(c: DemoCollection): CollectionResult {
  const { allocations, customer: _customer, ...rest } = c;
  return {
    collection: { ...rest, direction: 'IN' },
    allocations: allocations.map((a) => ({ publicId: a.publicId, serviceRecordPublicId: a.job, amountCents: a.amountCents, releasedAt: a.releasedAt })),
    summary: summary(c.customer),
  };
}

function openJobs(customer: string): OpenJob[] {
  return jobsOf(customer)
    .map((s) => ({ s, f: jobFigures(s) }))
    .filter(({ f }) => f.remaining > 0)
    .sort((a, b) => (a.s.completedAt ?? a.s.startedAt ?? '').localeCompare(b.s.completedAt ?? b.s.startedAt ?? ''))
    .map(({ s, f }) => ({ serviceRecordPublicId: s.publicId, serviceNumber: s.serviceNumber, completedAt: s.completedAt, totalPriceCents: f.total, paidAmountCents: f.paid, remainingCents: f.remaining }));
}

function allocate(c: DemoCollection, list: unknown): void {
  const rows = Array.isArray(list) ? (list as { serviceRecordPublicId: string; amountCents: number }[]) : [];
  const open = openJobs(c.customer);
  for (const r of rows) {
    const job = open.find((j) => j.serviceRecordPublicId === r.serviceRecordPublicId);
    if (!job) return conflict('Bu iş artık açık değil. Açık işleri yenileyin.', 'ALLOCATION_JOB_NOT_OPEN');
    if (r.amountCents > job.remainingCents) return conflict('Dağıtılan tutar işin kalan borcunu aşıyor.', 'ALLOCATION_EXCEEDS_JOB_DUE');
  }
  for (const r of rows) c.allocations.push({ publicId: demoId('alc'), job: r.serviceRecordPublicId, amountCents: r.amountCents, releasedAt: null });
}

const ACCOUNT = /^\/api\/customers\/([^/]+)\/(account|open-jobs)$/;
const WRITE = /^\/api\/customers\/([^/]+)\/collections(?:\/([^/]+)(?:\/(allocations|reverse)(?:\/([^/]+)\/release)?)?)?$/;

function once(key: string, body: Record<string, unknown>, path: string, make: () => CollectionResult): CollectionResult {
  const text = JSON.stringify([path, body]);
  const seen = answered.get(key);
  if (seen) return seen.body === text ? seen.result : conflict('Bu istek kimliği başka bir tahsilat isteğiyle kullanılmış.', 'COLLECTION_CLIENT_REQUEST_MISMATCH');
  const r = make();
  answered.set(key, { body: text, result: r });
  return r;
}

export const accountDemo: DemoRoutes = {
  get(path) {
    const m = ACCOUNT.exec(path);
    if (!m) return undefined;
    const customer = m[1]!;
    if (m[2] === 'open-jobs') return { items: openJobs(customer) };
    const entries: (AccountEntry & { at: string })[] = [
      ...jobsOf(customer).map((s) => {
        const f = jobFigures(s);
        return {
          at: s.completedAt ?? s.startedAt ?? '',
          type: 'JOB' as const,
          job: {
            publicId: s.publicId,
            serviceNumber: s.serviceNumber,
            status: s.status,
            startedAt: s.startedAt,
            completedAt: s.completedAt,
            totalPriceCents: f.total,
            paidAmountCents: f.paid,
            remainingCents: f.remaining,
            vehicle: s.vehicle ? { publicId: s.vehicle.publicId, plateNumber: s.vehicle.plateNumber } : null,
            partType: null,
          },
        };
      }),
      ...collections
        .filter((c) => c.customer === customer)
        .map((c) => {
          const r = result(c);
          const numberOf = (id: string) => DEMO_SERVICE_RECORDS.find((s) => s.publicId === id)?.serviceNumber ?? '—';
          return {
            at: c.receivedAt,
            type: 'COLLECTION' as const,
            collection: { ...r.collection, allocations: r.allocations.map((a) => ({ ...a, serviceNumber: numberOf(a.serviceRecordPublicId) })) },
          };
        }),
    ];
    entries.sort((a, b) => b.at.localeCompare(a.at));
    return { summary: summary(customer), entries: entries.map(({ at: _at, ...e }) => e), nextCursor: null };
  },
  write(method, path, body) {
    const m = WRITE.exec(path);
    if (method !== 'POST' || !m) return undefined;
    const [, customer, collectionId, action, allocationId] = m;
    const key = String(body.clientRequestId);
    return once(key, body, path, () => {
      if (!collectionId) {
        const c: DemoCollection = {
          publicId: demoId('col'),
          customer: customer!,
          amountCents: Number(body.amountCents),
          paymentMethod: String(body.paymentMethod),
          receivedAt: String(body.receivedAt),
          note: typeof body.note === 'string' ? body.note : null,
          reversedAt: null,
          allocations: [],
        };
        allocate(c, body.allocations);
        collections.push(c);
        return result(c);
      }
      const c = collections.find((x) => x.publicId === collectionId && x.customer === customer) ?? notFound();
      if (c.reversedAt) return conflict('Bu tahsilat geri alınmış.', 'COLLECTION_REVERSED');
      if (action === 'allocations' && !allocationId) {
        const rows = (body.allocations as { amountCents: number }[]) ?? [];
        if (rows.reduce((n, r) => n + r.amountCents, 0) > credit(c)) return conflict('Dağıtılan toplam, tahsilatın kalan alacağını aşıyor.', 'COLLECTION_OVER_ALLOCATED');
        allocate(c, body.allocations);
      } else if (action === 'reverse') {
        const now = demoNow();
        c.reversedAt = now;
        for (const a of c.allocations) a.releasedAt ??= now;
      } else {
        const a = c.allocations.find((x) => x.publicId === allocationId) ?? notFound();
        if (a.releasedAt) return conflict('Bu dağıtım zaten kaldırılmış.', 'ALLOCATION_RELEASED');
        a.releasedAt = demoNow();
      }
      return result(c);
    });
  },
};
