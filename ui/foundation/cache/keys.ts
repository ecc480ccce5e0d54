export type KeyParams = Record<string, string | number | boolean | null | undefined>;

/**
 * A cache key: family word, shop scope, then the parameters that say something. An absent,
 * false or empty parameter is left out so equal requests share one entry.
 */
export function queryKey(family: string, scope: string, params: KeyParams = {}): readonly unknown[] {
  const kept: Record<string, string | number | true> = {};
  for (const name of Object.keys(params).sort()) {
    const v = params[name];
    if (v === undefined || v === null || v === false || v === '') continue;
    kept[name] = v;
  }
  return Object.keys(kept).length === 0 ? [family, scope] : [family, scope, kept];
}
