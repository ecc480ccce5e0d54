import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { demoServicesPage, serveUi, shots } from './servedUi.mjs';

const ui = serveUi();
const toast = (page, text) => page.locator('.toast', { hasText: text }).waitFor();

describe('stock desk in demo mode', () => {
  test('opens a card, receives two packages of it and sees the shelf and movements follow', async () => {
    const { page, errors } = await demoServicesPage(ui);
    await page.getByRole('link', { name: 'Stok' }).or(page.getByRole('button', { name: 'Stok', exact: true })).first().click();
    await page.getByRole('heading', { name: 'Stok ve Parça' }).waitFor();
    await page.getByText('Parça çeşidi').waitFor();

    await page.getByRole('button', { name: 'Antifriz' }).first().click();
    const panel = page.getByRole('complementary').or(page.locator('.side-panel')).first();
    await panel.getByRole('heading', { name: 'Antifriz' }).waitFor();
    await panel.getByText('15 L').first().waitFor();

    await panel.getByRole('button', { name: 'Stok Girişi Yap' }).click();
    const form = page.locator('.side-panel', { hasText: 'Yeni stok girişi' });
    await form.getByText('Parçalar · 1 kalem').waitFor();
    // A package of antifreeze holds 3 L: two packages put 6 L on the shelf.
    await form.getByLabel(/Miktar/).fill('2');
    await form.getByLabel('Birim alış (TL)').fill('300');
    await form.getByText('= 6 L').waitFor();
    await form.getByText('Giriş sonrası 21').waitFor();
    await page.screenshot({ path: `${shots}stock-receipt.png`, animations: 'disabled' });
    await page.getByRole('button', { name: 'Stok Girişini Kaydet' }).click();
    await toast(page, 'Stok girişi kaydedildi · GR-');

    const back = page.locator('.side-panel', { hasText: 'Rafta' });
    await back.getByText('21 L').first().waitFor();
    await back.getByRole('tab', { name: 'Hareketler' }).click();
    await back.getByText('+6 L').waitFor();
    assert.deepEqual(errors, []);
  });
});
