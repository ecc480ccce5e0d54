import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { HOST_SESSION } from '../foundation/session/hostSentences';

// The host's session sentences, read from the table the host itself compiles.
function hostTable(): Map<string, string> {
  const source = readFileSync(new URL('../../auth-core/session_error.h', import.meta.url), 'utf8');
  const table = new Map<string, string>();
  for (const m of source.matchAll(/case SessionError::(\w+):\s*return "((?:[^"\\]|\\.)*)";/g)) table.set(m[1]!, m[2]!);
  return table;
}

describe('the session sentences the UI keys on', () => {
  const table = hostTable();

  it('reads the host table', () => {
    expect(table.size).toBeGreaterThanOrEqual(Object.keys(HOST_SESSION).length);
  });

  it.each(Object.entries(HOST_SESSION))('%s is worded as the host words it', (name, sentence) => {
    expect(table.get(name), `SessionError::${name} in auth-core/session_error.h`).toBe(sentence);
  });
});
