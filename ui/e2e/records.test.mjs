import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { serveUi } from './servedUi.mjs';

const ui = serveUi();

async function demoScreen(key) {
  const page = await ui.browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(ui.server.url);
  await page.getByLabel('Telefon').fill('532 000 11 01');
  await page.getByRole('button', { name: 'Giriş Yap' }).click();
  await page.getByText('Demo: kod 246813. SMS gönderilmez.').waitFor();
  await page.keyboard.type('246813');
  await page.getByText('Demo veri', { exact: true }).first().waitFor();
  await page.keyboard.press(key);
  await page.locator('.rec-table tbody tr').first().waitFor();
  return { page, errors };
}

const firstCells = (page) => page.locator('.rec-table tbody tr td:first-child').allInnerTexts();

describe('customers and vehicles in demo mode', () => {
  test('customers: search, sort by name, the inspector and a new customer', async () => {
    const { page, errors } = await demoScreen('Alt+2');
    const search = page.getByRole('searchbox', { name: 'Müşteri ara' });
    await search.fill('şahin');
    await page.waitForFunction(() => document.querySelectorAll('.rec-table tbody tr').length === 1);
    assert.match((await firstCells(page))[0], /Şahin Lojistik/);
    await page.getByRole('button', { name: 'Aramayı temizle' }).click();
    await page.waitForFunction(() => document.querySelectorAll('.rec-table tbody tr').length === 6);
    const before = await firstCells(page);
    await page.getByRole('button', { name: 'Müşteri', exact: true }).click();
    await page.waitForFunction((first) => document.querySelector('.rec-table tbody tr td')?.textContent !== first, before[0]);

    await page.locator('.rec-table tbody tr').first().click();
    await page.getByRole('heading', { name: 'Müşteri detayı' }).waitFor();
    await page.getByRole('heading', { name: 'Araç Önizlemesi' }).waitFor();
    await page.getByRole('button', { name: 'Kapat' }).click();

    await page.getByRole('button', { name: 'Yeni Müşteri' }).first().click();
    await page.getByRole('button', { name: 'Müşteriyi Kaydet' }).click();
    await page.getByText('Ad zorunludur.', { exact: true }).waitFor();
    await page.locator('#cus-firstName').fill('Deniz');
    await page.locator('#cus-lastName').fill('Kaya');
    await page.locator('#cus-phone').fill('0533 444 55 66');
    await page.getByRole('button', { name: 'Müşteriyi Kaydet' }).click();
    await page.getByText('Müşteri eklendi: Deniz Kaya').waitFor();
    await page.getByRole('button', { name: 'Şimdi Değil' }).click();
    await page.getByRole('heading', { name: 'Müşteri detayı' }).waitFor();
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('vehicles: sort by plate, the inspector and a vehicle from the catalogue', async () => {
    const { page, errors } = await demoScreen('Alt+3');
    const ascending = await firstCells(page);
    await page.getByRole('button', { name: 'Plaka' }).click();
    await page.waitForFunction((first) => document.querySelector('.rec-table tbody tr td')?.textContent !== first, ascending[0]);
    assert.deepEqual(await firstCells(page), [...ascending].reverse());

    await page.locator('.rec-table tbody tr').first().click();
    await page.getByRole('heading', { name: 'Araç detayı' }).waitFor();
    await page.getByRole('heading', { name: 'Servis Geçmişi' }).waitFor();
    await page.getByRole('button', { name: 'Kapat' }).click();

    await page.getByRole('button', { name: 'Araç Ekle' }).first().click();
    await page.getByLabel('Plaka *').fill('34dem1');
    assert.equal(await page.getByLabel('Plaka *').inputValue(), '34 DEM 1');
    await page.getByLabel('Marka *').fill('ren');
    await page.getByRole('option', { name: 'Renault' }).click();
    await page.getByLabel('Seri *').fill('cli');
    await page.getByRole('option', { name: 'Clio' }).click();
    await page.getByLabel(/^Model( \*)?$/).click();
    await page.getByRole('option', { name: /1\.0 TCe Joy/ }).click();
    await page.getByLabel(/^Model Yılı/).fill('2021');
    await page.getByLabel('Güncel Kilometre *').fill('45000');
    await page.getByLabel('Müşteri *').fill('ayşe');
    await page.getByRole('option', { name: /Ayşe Yıldırım/ }).click();
    await page.getByRole('button', { name: 'Aracı Kaydet' }).click();
    await page.getByText('Araç eklendi: 34 DEM 1').waitFor();
    await page.getByRole('heading', { name: 'Araç detayı' }).waitFor();
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('home quick actions open their forms and a maintenance contact is logged', async () => {
    const page = await ui.browser.context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(ui.server.url);
    await page.getByLabel('Telefon').fill('532 000 11 01');
    await page.getByRole('button', { name: 'Giriş Yap' }).click();
    await page.getByText('Demo: kod 246813. SMS gönderilmez.').waitFor();
    await page.keyboard.type('246813');
    await page.getByText('Demo veri', { exact: true }).first().waitFor();

    for (const action of ['Araç Ekle', 'Yeni Müşteri', 'Teklif Oluştur']) {
      await page.getByRole('button', { name: 'Hızlı işlem' }).click();
      await page.getByRole('menuitem', { name: action }).click();
      const form = page.getByRole('dialog').last();
      await form.waitFor();
      await form.getByRole('button', { name: 'Vazgeç' }).click();
      await form.waitFor({ state: 'detached' });
    }

    await page.getByRole('link', { name: 'Bakım' }).or(page.getByRole('button', { name: 'Bakım', exact: true })).first().click();
    const table = page.getByRole('table', { name: 'Bakımlar' });
    await table.getByText('34 ABC 123').click();
    await page.getByText('Henüz iletişim kaydı yok. Sonuç kaydedilince burada görünür.').waitFor();
    await page.getByRole('button', { name: 'İletişim Sonucu' }).click();
    await page.getByRole('button', { name: 'Ara', exact: true }).click();
    await page.getByRole('button', { name: 'Gelecek' }).click();
    await page.getByRole('button', { name: 'Sonucu Kaydet' }).click();
    await page.getByText('İletişim sonucu kaydedildi: Gelecek').waitFor();
    await page.getByText(/Ara · Örnek Kullanıcı/).waitFor();
    assert.deepEqual(errors, []);
    await page.close();
  });
});
