import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { demoServicesPage, serveUi, shots } from './servedUi.mjs';

const ui = serveUi();

async function openService(plate, job) {
  const { page, errors } = await demoServicesPage(ui);
  await page.locator('.svc-table tbody tr', { hasText: plate }).filter({ hasText: job }).click();
  return { page, errors };
}

const toast = (page, text) => page.locator('.toast', { hasText: text }).waitFor();

describe('amounts and payments in demo mode', () => {
  test('edits the amounts with a stock part and a measured quantity, then takes a payment', async () => {
    const { page, errors } = await openService('34 ABC 123', 'Periyodik bakım');
    await page.getByRole('button', { name: 'Tutarları Düzenle' }).click();
    const form = page.locator('.amounts-form');
    await form.getByText('4 kalem').waitFor();
    assert.equal(await form.locator('.amounts-subtotal strong').innerText(), '4.200,00₺');

    // An empty title with a price is refused, with focus on the field at fault.
    await page.getByRole('button', { name: 'İşlem veya Parça ekle' }).click();
    const added = form.locator('.line-row').nth(4);
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'İşlem / Parça Adı, 5. satır');
    await added.getByLabel('Birim fiyat (KDV hariç)').fill('250');
    await page.getByRole('button', { name: 'Kaydet', exact: true }).click();
    await added.getByText('İşlem/parça adı zorunludur.').waitFor();

    // The new row becomes a stock part poured in litres: 1,5 L × 420,00 ₺.
    await added.getByLabel('Tür').selectOption('PART');
    await added.getByRole('button', { name: 'Parça seç' }).click();
    await added.getByLabel('Parça ara').fill('antifriz');
    await added.getByText('Stokta 18 Litre').waitFor();
    await page.keyboard.press('Enter');
    await added.getByText('Stok kartı · SOG-010').waitFor();
    assert.equal(await added.getByLabel('İşlem / Parça Adı').inputValue(), 'Antifriz');
    await added.getByLabel('Miktar (L)').fill('1,5');
    await added.getByLabel('Birim fiyat (KDV hariç)').fill('420');
    assert.equal(await added.locator('.line-amount').innerText(), '630,00₺');
    assert.match(await added.locator('.line-cost').innerText(), /^Stoktan/);
    await form.getByText('Stok kartlı parçalar kayıtta bu servis için ayrılır.').waitFor();
    await form.locator('.amounts-fields input').first().fill('300');
    assert.equal(await form.locator('.amounts-subtotal strong').innerText(), '5.130,00₺');
    await page.screenshot({ path: `${shots}amounts-form.png`, animations: 'disabled' });

    await page.getByRole('button', { name: 'Kaydet', exact: true }).click();
    await toast(page, 'Tutarlar kaydedildi.');
    assert.equal(await page.locator('.amounts-form').count(), 0);

    // The payment form reads the new total; "Tümü" fills in what is left.
    await page.getByRole('button', { name: 'Tahsilat Ekle' }).click();
    const pay = page.locator('.pay-form');
    await pay.getByText('Henüz tahsilat yok.').waitFor();
    // The saved total arrives with the re-read that follows the write; wait for it, not a snapshot.
    await pay.locator('.pay-summary', { hasText: /Toplam Tutar\s*5\.130,00₺/ }).waitFor();
    await page.getByRole('button', { name: 'Tahsilatı Kaydet' }).click();
    await pay.getByText('Ödeme yöntemi seçin.').waitFor();
    await pay.getByText('Tahsil edilen tutarı girin.').waitFor();
    await pay.getByRole('button', { name: 'Kredi Kartı' }).click();
    await pay.getByLabel('Ödenen Tutar').fill('6000');
    await page.getByRole('button', { name: 'Tahsilatı Kaydet' }).click();
    await pay.getByText('Kalan ödeme 5.130,00₺. Daha yüksek bir ödeme kaydedilemez.').waitFor();
    await pay.getByLabel('Ödenen Tutar').fill('2000');
    await pay.getByLabel('Not').fill('Ön ödeme');
    await page.getByRole('button', { name: 'Tahsilatı Kaydet' }).click();
    await toast(page, '2.000,00₺ ödeme kaydedildi. Kalan ödeme 3.130,00₺.');
    await pay.getByText('Tahsilatlar 1 / 5').waitFor();
    await pay.getByText('Kredi Kartı · 2.000,00₺').waitFor();
    assert.equal(await pay.getByLabel('Ödenen Tutar').inputValue(), '');
    await pay.getByRole('button', { name: 'Tümü' }).click();
    assert.equal(await pay.getByLabel('Ödenen Tutar').inputValue(), '3130');
    await page.screenshot({ path: `${shots}payment-form.png`, animations: 'disabled' });

    // A paid service edits only its discount now.
    await pay.getByRole('button', { name: 'Sil' }).click();
    const dialog = page.getByRole('alertdialog');
    await dialog.getByText('Kredi Kartı · 2.000,00₺ silinecek.').waitFor();
    await dialog.getByRole('button', { name: 'Sil' }).click();
    await toast(page, 'Tahsilat silindi.');
    await pay.getByText('Henüz tahsilat yok.').waitFor();
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a paid service saves only its labour discount', async () => {
    const { page, errors } = await openService('06 KL 4521', 'Ön fren');
    await page.getByRole('button', { name: 'Tutarları Düzenle' }).click();
    const form = page.locator('.amounts-form');
    await form.getByText('Ödemesi başlamış servisin kalemleri değiştirilemez. Yalnız iskonto değişir.').waitFor();
    assert.equal(await form.getByLabel('İşlem / Parça Adı').first().getAttribute('readonly'), '');
    assert.equal(await page.getByRole('button', { name: 'İşlem veya Parça ekle' }).count(), 0);
    const [labor, discount] = await form.locator('.amounts-fields input[inputmode="decimal"]').all();
    assert.equal(await labor.getAttribute('readonly'), '');
    await discount.fill('100');
    await page.getByRole('button', { name: 'Kaydet', exact: true }).click();
    await form.getByText('İskonto işçilik ücretinden büyük olamaz.').waitFor();
    await discount.fill('0');
    await page.getByRole('button', { name: 'Kaydet', exact: true }).click();
    await toast(page, 'Tutarlar kaydedildi.');
    assert.deepEqual(errors, []);
    await page.close();
  });
});
