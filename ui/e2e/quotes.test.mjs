import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { demoServicesPage, serveUi, shots } from './servedUi.mjs';

const ui = serveUi();
const toast = (page, text) => page.locator('.toast', { hasText: text }).waitFor();

describe('quotes in demo mode', () => {
  test('creates and prices a quote, then approves it', async () => {
    const { page, errors } = await demoServicesPage(ui);
    await page.keyboard.press('Alt+5');
    await page.getByRole('heading', { name: 'Teklifler' }).waitFor();
    await page.getByRole('tab', { name: /Bekleyen \(\d+\)/ }).waitFor();

    await page.getByRole('button', { name: 'Yeni Teklif' }).first().click();
    const form = page.locator('.quote-form');
    await form.getByText('1 kalem').waitFor();
    // Saving with nothing typed names the fault and keeps the form open.
    await page.getByRole('button', { name: 'Teklifi Kaydet' }).click();
    await form.getByText('En az bir işlem veya parça ekleyin.').waitFor();

    const row = form.locator('.line-row').first();
    await row.getByLabel('İşlem / Parça Adı').fill('Fren bakımı');
    await row.getByLabel('Adet').fill('2');
    await row.getByLabel('Birim fiyat (KDV hariç)').fill('750,50');
    assert.equal(await row.locator('.line-amount').innerText(), '1.501,00₺');
    await form.getByLabel('İşçilik Ücreti').fill('300');
    await form.getByLabel('İşçilik İskontosu').fill('400');
    await page.getByRole('button', { name: 'Teklifi Kaydet' }).click();
    await form.getByText('İskonto işçilik ücretinden büyük olamaz.').waitFor();
    await form.getByLabel('İşçilik İskontosu').fill('100');
    assert.equal(await form.getByTestId('quote-form-total').innerText(), '1.701,00₺');
    await page.screenshot({ path: `${shots}quote-form.png`, animations: 'disabled' });

    await page.getByRole('button', { name: 'Teklifi Kaydet' }).click();
    await toast(page, 'Teklif kaydedildi: TEK-');
    const panel = page.getByRole('dialog');
    await panel.getByText('Bekliyor').first().waitFor();
    assert.equal(await panel.getByTestId('quote-total').innerText(), '1.701,00₺');
    await panel.getByText('Fren bakımı').waitFor();

    await panel.getByRole('button', { name: 'Teklifi Onayla' }).click();
    await toast(page, 'Teklif onaylandı: TEK-');
    await panel.getByText('Onaylandı').first().waitFor();
    assert.deepEqual(errors, []);
  });
});
