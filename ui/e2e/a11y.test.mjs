// Keyboard and screen-reader checks in demo mode: axe-core over every screen and the main
// panels and forms at the two window sizes the workshop uses, and the Services road driven by
// the keyboard alone with where focus lands asserted at each step.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { describe, test } from 'node:test';
import { serveUi, shots } from './servedUi.mjs';

const ui = serveUi();
const axeSource = await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const SIZES = [
  { width: 1360, height: 840 },
  { width: 1600, height: 900 },
];

const nav = (page) => page.getByRole('navigation', { name: 'Ana menü' });
const screenHeading = (page) => page.locator('#main h1').first();

/** Opens a screen from the sidebar (collapsed or not) and waits for its heading. */
async function openScreen(page, label) {
  await nav(page).getByRole('button', { name: label }).first().click();
  await page.waitForFunction(() => document.querySelector('#main h1') && !document.querySelector('#main .screen-loading'));
}

async function openServiceRow(page, plate) {
  await openScreen(page, 'Servisler');
  await page.locator('.svc-table tbody tr', { hasText: plate }).first().click();
  await page.locator('.side-panel', { hasText: plate }).getByRole('button', { name: 'Tahsilat Ekle' }).waitFor();
}

/** A screen's first listed record, in its detail panel. */
async function openFirstRow(page) {
  await page.locator('#main tbody tr').first().click();
  await page.locator('.side-panel').first().waitFor();
}

/** A screen's create form, submitted empty so its field errors show too. */
async function openCreateForm(page, button) {
  await page.locator('#main .screen-header').getByRole('button', { name: button }).click();
  const form = page.locator('.side-panel').last();
  await form.waitFor();
  await form.locator('button[type="submit"]').click();
  await form.locator('.field-error, .form-error').first().waitFor();
}

// The walk. Each step leaves the page showing what is checked; steps run in order on one page
// per window size, so a step may build on the one before. A new screen adds its steps here:
// open it, then its main panel and form.
export const WALK = [
  { name: 'Ana Sayfa', open: (page) => openScreen(page, 'Ana Sayfa') },
  { name: 'Müşteriler', open: (page) => openScreen(page, 'Müşteriler') },
  { name: 'Müşteri paneli', open: openFirstRow, close: true },
  { name: 'Müşteri formu, hatalarıyla', open: (page) => openCreateForm(page, 'Yeni Müşteri'), close: true },
  { name: 'Araçlar', open: (page) => openScreen(page, 'Araçlar') },
  { name: 'Araç paneli', open: openFirstRow, close: true },
  { name: 'Araç formu, hatalarıyla', open: (page) => openCreateForm(page, 'Araç Ekle'), close: true },
  { name: 'Teklifler', open: (page) => openScreen(page, 'Teklifler') },
  { name: 'Teklif paneli', open: openFirstRow, close: true },
  { name: 'Teklif formu, hatalarıyla', open: (page) => openCreateForm(page, 'Yeni Teklif'), close: true },
  { name: 'Bakım', open: (page) => openScreen(page, 'Bakım') },
  { name: 'Stok', open: (page) => openScreen(page, 'Stok') },
  { name: 'Stok paneli', open: openFirstRow, close: true },
  { name: 'Stok girişi formu, hatalarıyla', open: (page) => openCreateForm(page, 'Stok Girişi Yap'), close: true },
  { name: 'Finans', open: (page) => openScreen(page, 'Finans') },
  {
    name: 'Giderler',
    open: async (page) => {
      await page.getByRole('tab', { name: 'Giderler' }).click();
      await page.locator('#main .fin-table tbody tr').first().waitFor();
    },
  },
  { name: 'Gider detayı', open: openFirstRow, close: true },
  { name: 'Gider formu, hatalarıyla', open: (page) => openCreateForm(page, 'Gider Ekle'), close: true },
  { name: 'Raporlar', open: (page) => openScreen(page, 'Raporlar') },
  { name: 'Personel', open: (page) => openScreen(page, 'Personel') },
  { name: 'Personel paneli', open: openFirstRow, close: true },
  { name: 'Çalışan formu, hatalarıyla', open: (page) => openCreateForm(page, 'Çalışan Ekle'), close: true },
  { name: 'Bildirimler', open: (page) => openScreen(page, 'Bildirimler') },
  { name: 'Ayarlar', open: (page) => openScreen(page, 'Ayarlar') },
  { name: 'Servisler', open: (page) => openScreen(page, 'Servisler') },
  { name: 'Servis paneli', open: (page) => openServiceRow(page, '34 ABC 123') },
  {
    name: 'Tutarları Düzenle',
    open: async (page) => {
      await page.getByRole('button', { name: 'Tutarları Düzenle' }).click();
      await page.locator('.amounts-form .line-row').first().waitFor();
    },
    close: true,
  },
  {
    name: 'Tahsilat formu, hatalarıyla',
    open: async (page) => {
      await page.getByRole('button', { name: 'Tahsilat Ekle' }).click();
      await page.getByText('Henüz tahsilat yok.').waitFor();
      await page.getByRole('button', { name: 'Tahsilatı Kaydet' }).click();
      await page.getByText('Ödeme yöntemi seçin.').waitFor();
    },
    close: true,
  },
  {
    name: 'Hızlı arama',
    open: async (page) => {
      await page.keyboard.press('Control+k');
      await page.getByRole('combobox', { name: 'Kayıt veya ekran ara' }).fill('34');
      await page.getByRole('option').first().waitFor();
    },
    close: true,
  },
];

/** Escape closes the top panel or dialog; a form that asks before leaving is left. */
async function closeTop(page) {
  await page.keyboard.press('Escape');
  const ask = page.getByRole('alertdialog');
  if (await ask.count()) await ask.getByRole('button', { name: 'Değişiklikleri bırak' }).click();
  await page.waitForFunction(() => !document.querySelector('[inert]'));
}

async function axeViolations(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  const result = await page.evaluate(() =>
    // eslint-disable-next-line no-undef
    axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] }, resultTypes: ['violations'] }),
  );
  return result.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id} (${v.impact}): ${v.help}\n    ${v.nodes.slice(0, 4).map((n) => `${n.target.join(' ')} — ${n.failureSummary?.split('\n').slice(1).join(' ')}`).join('\n    ')}`);
}

async function signIn(page) {
  await page.goto(ui.server.url);
  await page.getByLabel('Telefon').fill('532 000 11 01');
  await page.getByRole('button', { name: 'Giriş Yap' }).click();
  await page.getByText('Demo: kod 246813. SMS gönderilmez.').waitFor();
  await page.keyboard.type('246813');
  await page.getByText('Demo veri', { exact: true }).waitFor();
}

describe('accessibility in demo mode', () => {
  for (const size of SIZES) {
    test(`no serious or critical axe finding on any screen, panel or form at ${size.width}×${size.height}`, async () => {
      const page = await ui.browser.context.newPage();
      await page.setViewportSize(size);
      await page.emulateMedia({ reducedMotion: 'reduce' });
      const found = [];
      await page.goto(ui.server.url);
      await page.getByLabel('Telefon').waitFor();
      for (const v of await axeViolations(page)) found.push(`Giriş: ${v}`);
      await signIn(page);
      for (const step of WALK) {
        await step.open(page);
        for (const v of await axeViolations(page)) found.push(`${step.name}: ${v}`);
        if (step.close) await closeTop(page);
      }
      if (found.length > 0) await page.screenshot({ path: `${shots}a11y-${size.width}.png` });
      assert.deepEqual(found, []);
      await page.close();
    });
  }

  test('the Services road by keyboard alone, with focus where each step leads', async () => {
    const page = await ui.browser.context.newPage();
    await page.setViewportSize(SIZES[0]);
    const focused = () =>
      page.evaluate(() => {
        const el = document.activeElement;
        const dialog = el?.closest('[role="dialog"], [role="alertdialog"]');
        return {
          tag: el?.tagName.toLowerCase(),
          text: el?.textContent?.trim() ?? '',
          label: el?.getAttribute('aria-label') ?? (el?.labels?.[0]?.textContent ?? ''),
          role: el?.getAttribute('role') ?? '',
          inMain: !!el?.closest('#main'),
          dialog: dialog ? document.getElementById(dialog.getAttribute('aria-labelledby') ?? '')?.textContent ?? dialog.getAttribute('aria-label') : null,
        };
      });
    /** Tabs forward (or back) until `match` holds, failing after `max` presses. */
    const tabTo = async (match, { back = false, max = 40 } = {}) => {
      for (let i = 0; i < max; i += 1) {
        if (match(await focused())) return;
        await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
      }
      assert.fail(`focus never reached the target; it is on ${JSON.stringify(await focused())}`);
    };

    // Sign in: the phone field has focus on arrival; the code box after sending.
    await page.goto(ui.server.url);
    await page.getByLabel('Telefon').waitFor();
    await tabTo((f) => f.label === 'Telefon');
    await page.keyboard.type('5320001101');
    await page.keyboard.press('Enter');
    await page.getByText('Demo: kod 246813. SMS gönderilmez.').waitFor();
    assert.equal((await focused()).label, 'Doğrulama kodu');
    await page.keyboard.type('246813');

    // Signed in: focus on the home screen's heading, the title names the screen.
    await page.waitForFunction(() => document.activeElement?.matches('#main h1'));
    assert.equal(await page.title(), 'Ana Sayfa · Velmora');

    // The skip link is the first Tab stop and leads back to the heading.
    // Tab from the top of the page: the home heading is followed by the header's own buttons.
    await page.evaluate(() => {
      document.body.tabIndex = -1;
      document.body.focus();
      document.body.removeAttribute('tabindex');
    });
    await page.keyboard.press('Tab');
    assert.equal((await focused()).text, 'Ana içeriğe geç');
    await page.keyboard.press('Enter');
    assert.equal((await focused()).text, 'Ana Sayfa');

    // Alt+4: Services, focus on its heading.
    await page.keyboard.press('Alt+4');
    await page.waitForFunction(() => document.activeElement?.matches('#main h1') && document.activeElement.textContent === 'Servisler');
    assert.equal(await page.title(), 'Servisler · Velmora');

    // A record: Tab to the rows (one stop), arrows to the one wanted, Enter; focus on the panel's title.
    await tabTo((f) => f.tag === 'tr');
    for (let i = 0; i < 10 && !(await focused()).text.includes('34 ABC 123'); i += 1) await page.keyboard.press('ArrowDown');
    assert.match((await focused()).text, /34 ABC 123/);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.matches('.side-panel h2'));
    assert.equal((await focused()).dialog, 'Periyodik bakım');

    // A payment: the form opens on its amount field; the record panel beneath is out of reach.
    await tabTo((f) => f.text === 'Tahsilat Ekle');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.labels?.[0]?.textContent === 'Ödenen Tutar');
    assert.equal((await focused()).dialog, 'Tahsilat Ekle / Düzenle', JSON.stringify(await focused()));
    assert.equal(await page.evaluate(() => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Tahsilat Ekle')?.closest('[inert]') !== null), true);
    await page.keyboard.type('500');
    await tabTo((f) => f.text === 'Nakit', { back: true, max: 6 });
    await page.keyboard.press('Space');
    await page.keyboard.press('Control+Enter');
    await page.locator('.toast', { hasText: '500,00₺ ödeme kaydedildi.' }).waitFor();
    await page.waitForFunction(() => document.activeElement?.labels?.[0]?.textContent === 'Ödenen Tutar');
    // Tab never leaves the form for the panel beneath.
    for (let i = 0; i < 25; i += 1) {
      await page.keyboard.press('Tab');
      assert.equal((await focused()).dialog, 'Tahsilat Ekle / Düzenle');
    }
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.activeElement?.textContent === 'Tahsilat Ekle');

    // The palette: a pick on the Services screen opens that record, with focus on its panel.
    await page.keyboard.press('Control+k');
    assert.equal((await focused()).role, 'combobox');
    await page.keyboard.type('16 EG');
    const combobox = page.getByRole('combobox', { name: 'Kayıt veya ekran ara' });
    await page.waitForFunction(() => {
      const id = document.activeElement?.getAttribute('aria-activedescendant');
      return id && document.getElementById(id)?.textContent?.includes('16 EG 2045');
    });
    assert.ok(await combobox.getAttribute('aria-activedescendant'));
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.matches('.side-panel h2') && document.activeElement.textContent === 'Triger seti değişimi');
    await page.screenshot({ path: `${shots}a11y-keyboard-road.png` });
    await page.close();
  });
});
