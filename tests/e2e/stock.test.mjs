// The real program against the Workshop API service: a part made on the way in a receipt comes in
// as ten pieces bought in dollars at a typed rate (with the rate question), the desk's value grows
// by exactly their lira cost, and two of them go into an open service, where the amounts editor
// shows them while the card's movements keep the receipt.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { WAIT, query, startWorkshop, steps } from './workshop.mjs';

const PART = 'Turbo hortumu silikon';
const TITLE = 'Fren balatası değişimi';
const PLATE = '34 KLM 456';
// 10 pieces at 12,50 USD, VAT left out of the cost, at a typed 60,0000 ₺ per dollar.
const TYPED_RATE = '60,0000';
const COST_KURUS = 10 * 1250 * 60;

let env;
let ui;

before(async () => {
  env = await startWorkshop();
  ui = steps(env.browser, env.dialogs);
  await ui.signInAsOwner();
});

after(async () => {
  if (env) await env.stop();
});

// The desk's "Stok değeri" gauge in kuruş.
async function deskValue() {
  const text = await ui.waitForText('.stk-gauges', /Stok değeri\s+[\d.]+,\d{2}₺/, 'the stock value gauge');
  const [, lira, kurus] = text.match(/Stok değeri\s+([\d.]+),(\d{2})₺/);
  return Number(lira.replaceAll('.', '')) * 100 + Number(kurus);
}

async function waitForValue(expected) {
  let seen;
  await env.browser.waitUntil(async () => (seen = await deskValue()) === expected, {
    ...WAIT,
    timeoutMsg: `the desk value stayed ${seen}, expected ${expected}`,
  });
}

const card = () => query(env.service, `SELECT id, public_id AS publicId, quantity_milli AS quantity FROM stock_cards WHERE name = '${PART}'`)[0];

describe('stock from a dollar receipt into an open service', () => {
  let before;

  test('receives ten pieces of a new card in dollars at a typed rate, asked once about the rate', async () => {
    const { browser } = env;
    await ui.click(await browser.$('//nav[@aria-label="Ana menü"]//button[.//span[normalize-space()="Stok"]]'));
    before = await deskValue();

    await ui.click(await browser.$('(//button[normalize-space()="Stok Girişi Yap"])[1]'));
    const receipt = ui.panel('Yeni stok girişi');
    await ui.click(await ui.button('Yeni parça', receipt));
    const cardForm = ui.panel('Yeni parça');
    await (await ui.field(cardForm, 'Parça adı')).setValue(PART);
    await ui.submitForm('Yeni parça', 'Kaydet');
    await ui.waitForText('aside.side-panel', 'Parçalar · 1 kalem', 'the receipt with the new card');
    assert.equal(card().quantity, 0);

    await (await ui.field(receipt, 'Para birimi', 'select')).selectByVisibleText('USD');
    const rate = await ui.field(receipt, 'Kur (alış anı) · 1 USD = … ₺');
    // The bulletin's rate fills the field first; the typed one replaces it.
    let bulletin = '';
    await browser.waitUntil(async () => /^\d+,\d{4}$/.test((bulletin = await rate.getValue())), { ...WAIT, timeoutMsg: 'no bulletin rate' });
    await rate.setValue(TYPED_RATE);
    const line = `${receipt}//div[@role="group"][@aria-label=${JSON.stringify(PART)}]`;
    await (await ui.field(line, 'Miktar (adet)')).setValue('10');
    await (await ui.field(line, 'Birim alış (USD)')).setValue('12,50');

    await ui.submitForm('Yeni stok girişi', 'Stok Girişini Kaydet');
    const question = ui.alertDialog('Kur farklı');
    await ui.waitForText("[role='alertdialog']", `(TCMB: ${bulletin} ₺)`, 'the rate question');
    await ui.click(await ui.button('Yine de kaydet', question));
    await ui.toast('Stok girişi kaydedildi · ');

    assert.equal(card().quantity, 10_000);
    const [stored] = query(
      env.service,
      `SELECT r.currency, l.movement_milli AS quantity, l.unit_cost_micro AS unitCost
         FROM stock_receipts r JOIN stock_receipt_lines l ON l.receipt_id = r.id WHERE l.card_id = ${card().id}`,
    );
    // 12,50 USD at 60 ₺ is 750,00 ₺ a piece, kept in millionths of a kuruş.
    assert.deepEqual(stored, { currency: 'USD', quantity: 10_000, unitCost: (COST_KURUS / 10) * 1_000_000 });
    await waitForValue(before + COST_KURUS);
  });

  test('issues two into an open service: its amounts show them, the card keeps its movements', async () => {
    const { browser } = env;
    const [service] = query(
      env.service,
      `SELECT id, service_number AS number FROM service_records WHERE title = '${TITLE}' AND status = 'IN_PROGRESS'`,
    );
    assert.ok(service, 'the sample workshop has no open brake service');

    await ui.clickFresh(`//table//button[normalize-space()=${JSON.stringify(PART)}]`);
    const panel = ui.panel(PART);
    await ui.click(await ui.button('Stok Çıkışı', panel));
    const issue = ui.panel('Yeni stok çıkışı');
    await (await ui.field(issue, 'Çıkış gerekçesi', 'select')).selectByVisibleText('Serviste kullanım');
    await (await ui.field(issue, 'Servis')).setValue(service.number);
    await ui.clickFresh(`${issue}//*[@role="option"][starts-with(normalize-space(), ${JSON.stringify(`${service.number} · `)})]`);
    const line = `${issue}//div[@role="group"][@aria-label=${JSON.stringify(PART)}]`;
    await (await ui.field(line, 'Miktar')).setValue('2');
    await ui.submitForm('Yeni stok çıkışı', 'Parçaları Servise Ekle');
    await ui.toast(`Parçalar servise eklendi · ${service.number}`);

    const lines = query(
      env.service,
      `SELECT quantity_milli AS quantity FROM service_lines WHERE service_record_id = ${service.id} AND stock_card_id = ${card().id}`,
    );
    assert.deepEqual(lines, [{ quantity: 2000 }]);
    await ui.click(await browser.$(`${ui.panel(PART)}//*[@role="tab"][starts-with(normalize-space(), "Hareketler")]`));
    await ui.waitForText('aside.side-panel', '+10', "the card's receipt movement");
    await ui.closePanel(PART);
    // Held for the service, not yet off the shelf: the value stays until the service completes.
    assert.equal(card().quantity, 10_000);
    await waitForValue(before + COST_KURUS);

    await ui.openServicesScreen();
    await ui.openRow(TITLE, PLATE);
    await ui.moreAction('Tutarları Düzenle');
    const form = ui.panel('Tutarları Düzenle');
    await browser.$(form).waitForDisplayed(WAIT);
    let values = [];
    await browser.waitUntil(
      async () => {
        values = await browser.execute(
          (title) => [...document.querySelectorAll('aside.side-panel .line-row')].map((row) => [...row.querySelectorAll('input')].map((i) => i.value)).filter((v) => v.includes(title)),
          PART,
        );
        return values.length === 1;
      },
      { ...WAIT, timeoutMsg: `the amounts editor never listed ${PART}` },
    );
    assert.ok(values[0].includes('2'), `the part's quantity is not 2: ${values[0]}`);
    await ui.closePanel('Tutarları Düzenle');
  });
});
