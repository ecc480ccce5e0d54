import assert from 'node:assert/strict';
import { cp, mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { launch } from './browser.mjs';
import { fakeHostScript } from './fakeHost.mjs';
import { startServer } from './server.mjs';

const here = fileURLToPath(new URL('..', import.meta.url));
const shots = `${here}test-results/`;
let server;
let snapshot;

// Serve a copy: other work in the tree (the program's build, the budget benchmark) may
// rebuild dist/ while these tests run.
before(async () => {
  await mkdir(shots, { recursive: true });
  snapshot = await mkdtemp(join(tmpdir(), 'velmora-ui-dist-'));
  await cp(`${here}dist`, snapshot, { recursive: true });
  server = await startServer(snapshot);
});
after(async () => {
  await server?.close();
  if (snapshot) await rm(snapshot, { recursive: true, force: true });
});

/** Opens the page and collects console errors (a CSP violation is one). */
async function open(browser, { host } = {}) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  page.on('pageerror', (e) => errors.push(String(e)));
  if (host) await page.addInitScript(host);
  await page.goto(server.url);
  return { page, errors };
}

async function signInDemo(page) {
  await page.getByLabel('Telefon').fill('0532 000 11 01');
  assert.equal(await page.getByLabel('Telefon').inputValue(), '532 000 11 01');
  await page.getByRole('button', { name: 'Giriş Yap' }).click();
  await page.getByText('Demo: kod 246813. SMS gönderilmez.').waitFor();
  await page.keyboard.type('246813');
  await page.getByText('Demo veri', { exact: true }).waitFor();
}

const heading = (page) => page.locator('.screen-header h1').innerText();

describe('demo mode', () => {
  let browser;
  before(async () => (browser = await launch()));
  after(async () => browser?.close());

  test('signs in with the demo code, refusing a wrong one first', async () => {
    const { page, errors } = await open(browser);
    await page.getByRole('heading', { name: "Velmora'ya giriş yapın" }).waitFor();
    await page.screenshot({ path: `${shots}signin-phone.png`, animations: 'disabled' });

    await page.getByLabel('Telefon').fill('532 000 11');
    await page.getByRole('button', { name: 'Giriş Yap' }).click();
    await page.getByText('Telefon numarasını kontrol edin.').waitFor();

    await page.getByLabel('Telefon').fill('+90 532 000 11 01');
    await page.getByRole('button', { name: 'Giriş Yap' }).click();
    await page.getByRole('heading', { name: 'Doğrulama kodu' }).waitFor();
    await page.getByText('+90 532 000 11 01 numaralı telefonunuza').waitFor();
    await page.keyboard.type('111111');
    await page.getByText('Demo kodu 246813. SMS gönderilmez.').waitFor();
    await page.screenshot({ path: `${shots}signin-code-error.png`, animations: 'disabled' });

    await page.keyboard.press('Control+a');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('246813');
    await page.getByText('Demo veri', { exact: true }).waitFor();
    assert.equal(await page.locator('.account-role').innerText(), 'Sahip · Demo veri');
    await page.screenshot({ path: `${shots}home-demo.png`, animations: 'disabled' });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('moves between screens with Alt+digits and F5 does not reload', async () => {
    const { page } = await open(browser);
    await signInDemo(page);
    await page.evaluate(() => ((window).__marker = 'kept'));
    for (const [key, title] of [
      ['Alt+2', 'Müşteriler'],
      ['Alt+3', 'Araçlar'],
      ['Alt+4', 'Servisler'],
      ['Alt+5', 'Teklifler'],
      ['Alt+6', 'Ayarlar'],
      ['Alt+1', 'Ana Sayfa'],
    ]) {
      await page.keyboard.press(key);
      await page.locator('.screen-header h1', { hasText: title }).waitFor();
      const current = await page.locator('.sidebar-item.is-current').getAttribute('aria-keyshortcuts');
      assert.equal(current, key.replace('Alt+', 'Alt+'));
    }
    await page.keyboard.press('F5');
    await page.keyboard.press('Control+r');
    assert.equal(await page.evaluate(() => (window).__marker), 'kept');
    const refused = await page.evaluate(() => fetch('/index.html').then(() => 'sent', (e) => String(e.message)));
    assert.equal(refused, 'Demo modu ağ isteği göndermez.');
    // A dropped file never reaches the web view; text may still go into a text field.
    await page.keyboard.press('Alt+2');
    await page.getByRole('searchbox', { name: 'Ara', exact: true }).waitFor();
    const drops = await page.evaluate(() => {
      const drop = (target, data) => {
        const e = new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true });
        target.dispatchEvent(e);
        return e.defaultPrevented;
      };
      const withFile = new DataTransfer();
      withFile.items.add(new File(['x'], 'fatura.pdf', { type: 'application/pdf' }));
      const withText = new DataTransfer();
      withText.setData('text/plain', 'Renault');
      const field = document.querySelector('.sidebar-search input[type="search"]');
      return { fileOnPage: drop(document.body, withFile), textOnPage: drop(document.body, withText), textInField: field ? drop(field, withText) : null };
    });
    assert.deepEqual(drops, { fileOnPage: true, textOnPage: true, textInField: false });
    await page.close();
  });

  test('palette finds a vehicle by a sample plate and says when nothing matches', async () => {
    const { page } = await open(browser);
    await signInDemo(page);
    await page.keyboard.press('Control+k');
    const input = page.getByLabel('Kayıt veya ekran ara');
    await input.waitFor();
    await page.getByText('Müşteri adı, plaka, servis veya teklif numarası yazın.').waitFor();
    await input.fill('34 abc');
    // The open service on that plate ranks in the first group; the vehicle is one row down.
    await page.locator('.palette-row.is-active', { hasText: 'SRV-20261103-DEMO-000001' }).waitFor();
    await page.keyboard.press('ArrowDown');
    await page.locator('.palette-row.is-active .palette-row-title', { hasText: '34 ABC 123' }).waitFor();
    await page.screenshot({ path: `${shots}palette-plate.png`, animations: 'disabled' });
    await page.keyboard.press('Enter');
    await page.locator('.screen-header h1', { hasText: 'Araçlar' }).waitFor();
    // The vehicle opens in its panel, which takes focus.
    await page.locator('.side-panel', { hasText: '34 ABC 123' }).waitFor();
    await page.waitForFunction(() => document.activeElement?.closest('.side-panel') !== null);

    await page.keyboard.press('Control+k');
    await page.getByLabel('Kayıt veya ekran ara').fill('zzqq');
    await page.getByText('“zzqq” ile eşleşen müşteri, araç, servis ya da teklif bulunamadı.').waitFor();
    await page.screenshot({ path: `${shots}palette-none.png`, animations: 'disabled' });
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.palette').count(), 0);
    await page.close();
  });
});

describe('sidebar width rule', () => {
  for (const [width, state] of [
    [1599, 'is-collapsed'],
    [1600, 'is-expanded'],
  ]) {
    test(`at ${width} pixels the sidebar is ${state}`, async () => {
      const browser = await launch({ width, height: 900 });
      try {
        const { page } = await open(browser);
        await signInDemo(page);
        assert.match((await page.locator('nav.sidebar').getAttribute('class')) ?? '', new RegExp(state));
        await page.screenshot({ path: `${shots}sidebar-${width}.png`, animations: 'disabled' });
        if (width === 1599) {
          await page.getByRole('button', { name: 'Menüyü aç' }).click();
          await page.locator('nav.sidebar.is-overlay').waitFor();
          await page.keyboard.press('Escape');
          await page.locator('nav.sidebar.is-collapsed').waitFor();
          assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Menüyü aç');
        } else {
          await page.getByRole('button', { name: 'Menüyü daralt' }).click();
          await page.locator('nav.sidebar.is-collapsed').waitFor();
          const stored = await page.evaluate(() => localStorage.getItem('velmora.desktop.sidebar.device'));
          assert.equal(stored, 'collapsed');
          await page.reload();
          await signInDemo(page);
          await page.locator('nav.sidebar.is-collapsed').waitFor();
        }
      } finally {
        await browser.close();
      }
    });
  }
});

describe('inside the program (scripted host)', () => {
  let browser;
  before(async () => (browser = await launch()));
  after(async () => browser?.close());

  test('restores the session and guards a changed form when leaving', async () => {
    const { page, errors } = await open(browser, { host: fakeHostScript() });
    await page.locator('.account-name', { hasText: 'Ayşe Yıldırım' }).waitFor();
    await page.locator('.update-dot').waitFor();
    await page.getByRole('button', { name: /Hesabım/ }).click();
    await page.getByRole('heading', { name: 'Hesabım' }).waitFor();
    await page.getByText('Preview (test)').waitFor();
    await page.getByRole('button', { name: 'Düzenle' }).click();
    await page.getByLabel('Ad', { exact: true }).fill('Ayşegül');

    await page.keyboard.press('Alt+1');
    const dialog = page.getByRole('alertdialog');
    await dialog.getByText('Hesabım kaydedilmemiş değişiklikler var. Sayfadan çıkarsanız kaybolur.').waitFor();
    await page.screenshot({ path: `${shots}leave-guard.png`, animations: 'disabled' });
    await dialog.getByRole('button', { name: 'Vazgeç' }).click();
    assert.equal(await heading(page), 'Ayarlar');
    assert.equal(await page.getByLabel('Ad', { exact: true }).inputValue(), 'Ayşegül');

    await page.keyboard.press('Alt+1');
    await page.getByRole('alertdialog').getByRole('button', { name: 'Değişiklikleri bırak' }).click();
    await page.locator('.screen-header h1', { hasText: 'Ana Sayfa' }).waitFor();
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('F5 reads the screen again and the palette offers to add an unknown plate', async () => {
    const { page } = await open(browser, { host: fakeHostScript() });
    await page.locator('.account-name', { hasText: 'Ayşe Yıldırım' }).waitFor();
    const reads = () => page.evaluate(() => (window).__hostCalls.filter((c) => c.name === 'api_get').length);
    const before = await reads();
    await page.keyboard.press('F5');
    await page.waitForFunction((n) => (window).__hostCalls.filter((c) => c.name === 'api_get').length > n, before);

    await page.keyboard.press('Control+k');
    await page.getByText('İŞLEMLER').waitFor();
    await page.getByLabel('Kayıt veya ekran ara').fill('34abc12');
    await page.locator('.palette-row.is-active', { hasText: 'Bu plakayla araç ekle' }).waitFor();
    await page.locator('.palette-row.is-active', { hasText: '34 ABC 12' }).waitFor();
    await page.keyboard.press('Enter');
    const form = page.getByRole('dialog', { name: 'Araç Ekle' });
    await form.waitFor();
    assert.equal(await form.getByLabel('Plaka').inputValue(), '34 ABC 12');
    await page.close();
  });

  test('a burst of unauthorized answers ends the session once', async () => {
    const { page } = await open(browser, { host: fakeHostScript({ unauthorized: true }) });
    await page.getByText('Oturum süresi doldu', { exact: true }).waitFor();
    const logouts = await page.evaluate(() => (window).__hostCalls.filter((c) => c.name === 'auth_logout').length);
    const reads = await page.evaluate(() => (window).__hostCalls.filter((c) => c.name === 'api_get').length);
    assert.equal(logouts, 1);
    assert.ok(reads >= 2, `expected several failing reads, saw ${reads}`);
    await page.screenshot({ path: `${shots}expired.png`, animations: 'disabled' });
    await page.close();
  });

  test('a mechanic is not let in', async () => {
    const { page } = await open(browser, { host: fakeHostScript({ role: 'MECHANIC' }) });
    await page.getByText('Bu hesapla giriş yapılamıyor').waitFor();
    await page.getByText('Masaüstü uygulaması şimdilik yalnızca işletme sahibi içindir.').waitFor();
    await page.close();
  });
});
