import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

// The program serves these files under a policy without 'unsafe-inline': anything inline
// would simply not run, so the build itself must hold none.
const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const built = existsSync(`${dist}index.html`);

describe.skipIf(!built)('production build', () => {
  const html = built ? readFileSync(`${dist}index.html`, 'utf8') : '';
  const assets = built ? readdirSync(`${dist}assets`) : [];

  it('has no inline script, style or event handler in the page', () => {
    for (const tag of html.match(/<script\b[^>]*>/gi) ?? []) expect(tag).toMatch(/\bsrc=/);
    expect(html).not.toMatch(/<script\b[^>]*>[^<]+<\/script>/i);
    expect(html).not.toMatch(/<style\b/i);
    expect(html).not.toMatch(/\sstyle=/i);
    expect(html).not.toMatch(/\son[a-z]+=/i);
  });

  it('loads every asset from its own files, fonts included', () => {
    for (const ref of html.match(/(?:src|href)="([^"]+)"/g) ?? []) expect(ref).toMatch(/="\.\/assets\//);
    const css = assets.filter((f) => f.endsWith('.css')).map((f) => readFileSync(`${dist}assets/${f}`, 'utf8'));
    expect(css.join('\n')).not.toMatch(/url\((['"]?)(https?:)?\/\//);
    expect(assets.some((f) => f.endsWith('.woff2'))).toBe(true);
  });

  it('keeps each screen in its own chunk', () => {
    for (const screen of ['CustomersScreen', 'SettingsScreen', 'HomeScreen']) {
      expect(assets.some((f) => f.startsWith(screen) && f.endsWith('.js'))).toBe(true);
    }
  });
});
