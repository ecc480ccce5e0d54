// The real program against the Workshop API service: a quote with two lines is made for a seeded
// vehicle, approved and turned into a service whose lines are the quote's; the link shows from
// both sides, and the quote's PDF is saved and its total read back.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { WAIT, money, query, startWorkshop, steps, writeImages } from './workshop.mjs';

// A vehicle of the sample workshop with no open service, so the quote waits for a decision.
const PLATE = '34 TR 2024';
const LINES = [
  { kind: 'İşlem', title: 'Rot balans', quantity: '1', unit: '1.250,50', cost: null },
  { kind: 'Parça', title: 'Silecek süpürgesi', quantity: '2', unit: '175', cost: '120' },
];
const LABOUR = '300';
// The shop's line VAT rule gives the part a price that includes its own 20 %: 35.000 kuruş of which
// 5.833 is VAT. The operation and the labour take 20 % on their sum: 155.050 and 31.010.
const VAT = 31_010 + 5_833;
const TOTAL = 155_050 + 31_010 + 35_000;

let env;
let ui;
let images;
let quoteNumber;

before(async () => {
  env = await startWorkshop();
  ui = steps(env.browser, env.dialogs);
  images = await writeImages(env.browser, env.dir);
  await ui.signInAsOwner();
});

after(async () => {
  if (env) await env.stop();
});

const quotePanel = "//aside[.//div[contains(@class,'quote-panel')]]";
const quoteAction = async (label) => ui.click(await env.browser.$(`${quotePanel}//footer//button[normalize-space()=${JSON.stringify(label)}]`));

const storedQuote = () =>
  query(
    env.service,
    `SELECT q.id, q.public_id AS publicId, q.quote_number AS number, q.status, q.total_cents AS total,
            s.public_id AS servicePublicId, s.service_number AS serviceNumber
       FROM quotes q LEFT JOIN service_records s ON s.id = q.service_record_id
      WHERE q.plate_snapshot = '34TR2024' AND q.idempotency_key IS NOT NULL`,
  );

describe('a quote from its lines to a started service', () => {
  test('is made for a seeded vehicle with two lines and approved', async () => {
    const { browser } = env;
    await ui.click(await browser.$('nav[aria-label="Ana menü"] button[aria-keyshortcuts="Alt+5"]'));
    await browser.$('//*[@role="tablist"][@aria-label="Teklif durumu"]').waitForDisplayed(WAIT);
    await ui.click(await browser.$('//header//button[normalize-space()="Yeni Teklif"]'));
    const form = ui.panel('Yeni Teklif');

    const vehicle = await browser.$(`${form}//input[@aria-label="Araç"]`);
    await vehicle.waitForDisplayed(WAIT);
    await vehicle.setValue('34TR');
    await ui.click(await browser.$(`${form}//*[@role="option"][contains(., ${JSON.stringify(PLATE)})]`));
    // The vehicle brings its owner along.
    await ui.waitForText('aside.side-panel', 'Mustafa Öztürk', 'the quote form');

    for (const [i, line] of LINES.entries()) {
      if (i > 0) await ui.click(await ui.button('İşlem veya Parça ekle', form));
      const row = (label) => browser.$(`${form}//*[@aria-label=${JSON.stringify(`${label}, ${i + 1}. satır`)}]`);
      await (await row('Tür')).waitForDisplayed(WAIT);
      await (await row('Tür')).selectByVisibleText(line.kind);
      await (await row('İşlem / Parça Adı')).setValue(line.title);
      await (await row('Adet')).setValue(line.quantity);
      await (await row('Birim fiyat (KDV hariç)')).setValue(line.unit);
      if (line.cost) await (await row('Birim maliyet')).setValue(line.cost);
    }
    await (await ui.field(form, 'İşçilik Ücreti')).setValue(LABOUR);
    await ui.click(await browser.$(`${form}//input[@role="switch"]`));
    await ui.submitForm('Yeni Teklif', 'Teklifi Kaydet');
    await ui.toast('Teklif kaydedildi: TEK-');
    await browser.$(form).waitForExist({ ...WAIT, reverse: true });

    const [made, ...more] = storedQuote();
    assert.equal(more.length, 0);
    assert.equal(made.status, 'WAITING');
    assert.equal(made.total, TOTAL);
    quoteNumber = made.number;
    await ui.waitForText('aside.side-panel', money(TOTAL), 'the quote panel');

    await quoteAction('Teklifi Onayla');
    await ui.toast(`Teklif onaylandı: ${quoteNumber}`);
    assert.equal(storedQuote()[0].status, 'APPROVED');
  });

  test('starts a service with the quote lines, linked from both sides', async () => {
    const { browser } = env;
    await quoteAction('Servis Başlat');
    const form = ui.panel('Servis Başlat');
    await ui.waitForText('aside.side-panel', `Servis bu tekliften başlar: ${quoteNumber}`, 'the start form');
    env.dialogs.next(images.jpeg('giris.jpg'));
    await ui.click(await ui.button('Fotoğraf Ekle', form));
    await ui.waitForText('.svc-tiles', /giris\.jpg[\s\S]*Seçildi/, 'the photo tile');
    await ui.submitForm('Servis Başlat', 'Servisi Başlat');
    await ui.toast(`Servis başlatıldı: ${PLATE}`);
    await browser.$(form).waitForExist({ ...WAIT, reverse: true });

    const [linked] = storedQuote();
    assert.equal(linked.status, 'SERVICE_STARTED');
    assert.ok(linked.serviceNumber, 'the quote names its service');
    const facts = (table, owner) =>
      query(
        env.service,
        `SELECT line_kind AS kind, title, quantity_milli AS quantity, unit_amount_cents AS unit
           FROM ${table} WHERE ${owner} ORDER BY position, id`,
      );
    const quoteLines = facts('quote_lines', `quote_id = ${linked.id}`);
    assert.equal(quoteLines.length, 2);
    assert.deepEqual(facts('service_lines', `service_record_id = (SELECT id FROM service_records WHERE public_id = '${linked.servicePublicId}')`), quoteLines);
    const [service] = query(env.service, `SELECT total_price_cents AS total, quote_id AS quote FROM service_records WHERE public_id = '${linked.servicePublicId}'`);
    assert.deepEqual(service, { total: TOTAL, quote: linked.id });

    // From the quote: the service it opened, and the way there.
    await ui.waitForText('aside.side-panel', `Bu tekliften servis açıldı. ${linked.serviceNumber}`, 'the quote panel');
    await quoteAction('Servise Git');
    await browser.$('//*[@role="tablist"][@aria-label="Servis durumu"]').waitForDisplayed(WAIT);
    const servicePanel = await ui.waitForText('aside.side-panel', linked.serviceNumber, 'the service panel');
    for (const line of LINES) assert.ok(servicePanel.includes(line.title), `the service panel lacks ${line.title}:\n${servicePanel}`);
    // From the service: its quote, and the way back.
    await ui.moreAction('Teklifi Görüntüle');
    await browser.$('//*[@role="tablist"][@aria-label="Teklif durumu"]').waitForDisplayed(WAIT);
    await ui.waitForText('aside.side-panel', quoteNumber, 'the quote panel opened from the service');
  });

  test('saves the quote PDF whose total is the quote total', async () => {
    const saved = join(env.dir, 'teklif.pdf');
    env.dialogs.next(saved);
    await ui.click(await env.browser.$(`${quotePanel}//button[normalize-space()="PDF'yi Kaydet"]`));
    await ui.waitForText('aside.side-panel', 'PDF kaydedildi.', 'the quote panel');
    assert.equal(readFileSync(saved).subarray(0, 5).toString('latin1'), '%PDF-');
    const text = execFileSync('pdftotext', ['-layout', saved, '-'], { encoding: 'utf8' }).replace(/[ \t]+/g, ' ');
    for (const line of [`Teklif ${quoteNumber}`, `Toplam Tutar: ${money(TOTAL)}`, `KDV (%20): ${money(VAT)}`, 'Silecek süpürgesi 2 175,00₺ 350,00₺'])
      assert.ok(text.includes(line), `the PDF lacks "${line}":\n${text}`);
  });
});
