import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { demoServicesPage, serveUi, shots } from './servedUi.mjs';
import { startHostScript } from './startHost.mjs';

const ui = serveUi();

async function servicesInDemo() {
  const { page, errors } = await demoServicesPage(ui);
  await page.locator('.svc-table tbody tr').first().waitFor();
  return { page, errors };
}

const rowPlates = (page) => page.locator('.svc-table tbody tr td:first-child').allInnerTexts();

describe('services screen in demo mode', () => {
  test('lists the sample services with tab counts, totals and a tab of its own', async () => {
    const { page, errors } = await servicesInDemo();
    assert.equal((await rowPlates(page)).length, 7);
    assert.deepEqual(await page.getByRole('tab').allInnerTexts(), ['Tümü', 'Devam Ediyor (3)', 'Tamamlandı (3)', 'İptal (1)']);
    // Wide window, every row loaded: the totals leave the cancelled visit out.
    const totals = page.locator('.svc-totals');
    assert.match(await totals.innerText(), /Toplam\s+6 servis\s+iptaller hariç\s+33\.300,00₺/);
    assert.equal(await page.locator('.svc-foot').innerText(), '7 servis');
    await page.screenshot({ path: `${shots}services-list.png`, animations: 'disabled' });

    await page.getByRole('tab', { name: 'İptal (1)' }).click();
    assert.deepEqual(await rowPlates(page), ['34 TUR 61']);
    assert.equal(await page.locator('.svc-table tbody tr td').nth(6).innerText(), '—');

    await page.getByRole('tab', { name: 'Tümü' }).click();
    await page.getByRole('button', { name: 'Toplam' }).click();
    const ascending = await page.locator('.svc-table tbody tr td.num:nth-of-type(7)').allInnerTexts();
    assert.equal(ascending[ascending.length - 1], '—', 'a cancelled row sorts last');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('searches 250 ms after typing, says when nothing matches and clears', async () => {
    const { page } = await servicesInDemo();
    const search = page.getByRole('searchbox', { name: 'Ara' });
    await search.fill('triger');
    await page.waitForFunction(() => document.querySelectorAll('.svc-table tbody tr').length === 1);
    assert.deepEqual(await rowPlates(page), ['16 EG 2045']);
    assert.deepEqual(await page.getByRole('tab').allInnerTexts(), ['Tümü', 'Devam Ediyor (0)', 'Tamamlandı (1)', 'İptal (0)']);

    await search.fill('yok böyle');
    await page.getByText('Aramanızla eşleşen servis yok').waitFor();
    await page.getByText('“yok böyle” için sonuç bulunamadı.', { exact: false }).waitFor();
    await page.screenshot({ path: `${shots}services-no-match.png`, animations: 'disabled' });
    await page.getByRole('button', { name: 'Aramayı temizle' }).click();
    await page.waitForFunction(() => document.querySelectorAll('.svc-table tbody tr').length === 7);

    await search.fill('35 zc');
    await page.waitForFunction(() => document.querySelectorAll('.svc-table tbody tr').length === 2);
    await search.focus();
    await page.keyboard.press('Escape');
    assert.equal(await search.inputValue(), '');
    await page.close();
  });

  test('opens a record from the keyboard and shows its workspace', async () => {
    const { page, errors } = await servicesInDemo();
    await page.getByRole('searchbox', { name: 'Ara' }).focus();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('End');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    const panel = page.locator('.side-panel');
    await panel.getByText('SRV-20261031-DEMO-000006').waitFor();
    assert.match(await panel.innerText(), /Bu servis iptal edildi\. Neden: Araç servise gelmedi/);
    assert.equal(await panel.getByText('Kalemler', { exact: false }).count(), 0, 'a cancelled record shows no lines or totals');

    await page.locator('tr[data-row="demo-srv-5"]').click();
    await panel.getByText('SRV-20261101-DEMO-000005').waitFor();
    const text = await panel.innerText();
    for (const part of ['Kalemler · 3', 'İşlemler', '3.000,00₺', 'Toplam Tutar', '9.600,00₺', 'Kalan', '4.600,00₺', 'alış girilmedi', 'Servis Açılışı Fotoğrafları · 3', '163.050 km']) {
      assert.ok(text.includes(part), `panel shows ${part}`);
    }
    // The narrow column set while the panel is open.
    const heads = (await page.locator('.svc-table thead th').allTextContents()).map((t) => t.replace(/[▲▼]/g, ''));
    assert.deepEqual(heads, ['Plaka', 'Müşteri', 'İş', 'Durum', 'Ödeme', 'Toplam', 'Kâr', 'Açılış']);
    await page.screenshot({ path: `${shots}services-panel.png`, animations: 'disabled' });
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('starting a service inside the program (scripted host)', () => {
  test('a start without an answer locks the form and resends the same request', async () => {
    const page = await ui.browser.context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.addInitScript(startHostScript());
    await page.goto(ui.server.url);
    await page.locator('.account-name').waitFor();
    await page.keyboard.press('Alt+4');
    await page.getByRole('button', { name: 'Servis Başlat' }).first().click();
    const form = page.locator('.side-panel');
    await form.getByLabel('Araç').fill('34abc');
    await form.getByRole('option', { name: /34 ABC 123 · Renault Clio/ }).click();
    assert.equal(await form.getByLabel('Giriş Kilometresi').inputValue(), '84250');
    await form.getByRole('button', { name: 'Fotoğraf Ekle' }).click();
    await form.getByText('on-tampon.jpg').waitFor();
    await form.getByText('Seçildi').waitFor();
    await form.getByLabel('Geliş nedeni').fill('Frenler ses yapıyor');
    await page.keyboard.press('Alt+1');
    const leave = page.getByRole('alertdialog');
    await leave.getByText('Seçtiğiniz araç, kilometre ve fotoğraflar kaydedilmedi. Formu kapatırsanız silinir.').waitFor();
    await leave.getByRole('button', { name: 'Vazgeç' }).click();

    await form.getByRole('button', { name: 'Servisi Başlat' }).click();
    await form.getByText('İstek gönderildi ama yanıt alınamadı.').waitFor();
    await form.getByText('Fotoğraflar yüklendi. Servis için yanıt alınamadı; başlatılmış olabilir.', { exact: false }).waitFor();
    assert.equal(await form.getByText('Yüklendi', { exact: true }).count(), 1);
    assert.equal(await form.getByLabel('Geliş nedeni').isDisabled(), true, 'fields lock after an unknown outcome');
    await page.screenshot({ path: `${shots}services-start-locked.png`, animations: 'disabled' });

    await form.getByRole('button', { name: 'Servisi Başlat' }).click();
    await page.getByText('Servis başlatıldı: 34 ABC 123').waitFor();
    const calls = await page.evaluate(() => window.__hostCalls);
    const starts = calls.filter((c) => c.name === 'api_write' && c.args.path === '/api/service-records/start');
    assert.equal(starts.length, 2);
    assert.deepEqual(starts[0].args.body, starts[1].args.body);
    assert.match(starts[0].args.body.clientRequestId, /^dss-/);
    assert.deepEqual(starts[0].args.body.beforeAttachmentIds, ['att-1']);
    assert.equal(calls.filter((c) => c.name === 'file_upload').length, 1, 'the photo is uploaded once');
    assert.deepEqual(errors, []);
    await page.close();
  });
});
