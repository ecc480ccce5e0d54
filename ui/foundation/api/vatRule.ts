import { isRecord } from './problem';
import type { ApiGet } from './request';

/**
 * Whether stock cards carry their own VAT rule. Asked at most once per client: every screen
 * that needs it shares the one answer, and any failure counts as "no".
 */
export function createLineVatRule(get: ApiGet): () => Promise<boolean> {
  let answer: Promise<boolean> | null = null;
  return () => {
    answer ??= get('/api/commercial-lines/vat-rule').then(
      (v) => (isRecord(v) && typeof v.cardVatRuleEnabled === 'boolean' ? v.cardVatRuleEnabled : false),
      () => false,
    );
    return answer;
  };
}
