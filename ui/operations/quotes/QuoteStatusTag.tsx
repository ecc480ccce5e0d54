import type { QuoteStatus } from './quoteRules';

const TAGS: Record<QuoteStatus, [string, string]> = {
  WAITING: ['Bekliyor', 'tag-waiting'],
  APPROVED: ['Onaylandı', 'tag-open'],
  REJECTED: ['Reddedildi', 'tag-cancelled'],
  SERVICE_STARTED: ['Servis Başlatıldı', 'tag-done'],
};

/** A status the program does not know shows the server's own label. */
export function QuoteStatusTag({ status, label }: { status: string; label: string }) {
  const tag = (TAGS as Record<string, [string, string] | undefined>)[status];
  return <span className={`svc-tag ${tag?.[1] ?? ''}`}>{tag?.[0] ?? label}</span>;
}
