// The real program against the Workshop API service: a seeded open service gets a new line and a
// new labour charge in the amounts editor, two payments are taken (one with a proof, one whose
// answer is lost and sent again), the service is completed with an exit photo and its PDF is saved
// and read back.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { WAIT, kurus, money, query, startWorkshop, steps, writeImages } from './workshop.mjs';

const PLATE = '34 KLM 456';
const TITLE = 'Fren balatası değişimi';
const LINE = { title: 'Fren diski tornalama', unit: 150000 };
const LABOUR = 50000;
const FIRST_PAYMENT = 100000;

let env;
let ui;
let images;
let service;

before(async () => {
  env = await startWorkshop();
  ui = steps(env.browser, env.dialogs);
  images = await writeImages(env.browser, env.dir);
  await ui.signInAsOwner();
  await ui.openServicesScreen();
});

after(async () => {
  if (env) await env.stop();
});

const payments = () =>
  query(
    env.service,
    `SELECT amount_cents AS amount, payment_method AS method, client_request_id AS requestId,
            receipt_file_id IS NOT NULL AS proof
       FROM service_payments WHERE service_record_id = ${service.id} AND deleted_at IS NULL ORDER BY id`,
  );

const paymentForm = () => ui.panel('Tahsilat Ekle / Düzenle');

async function paymentTotal() {
  const text = await ui.waitForText(`.pay-summary`, /Toplam Tutar\s+[\d.,]+₺/, 'the payment summary');
  return kurus(text.match(/Toplam Tutar\s+([\d.,]+₺)/)[1]);
}

async function chooseMethod(label) {
  await ui.click(await env.browser.$(`${paymentForm()}//*[@role="group"]/button[normalize-space()="${label}"]`));
}

describe('a seeded open service from its amounts to its saved PDF', () => {
  let total;
  let vatOn;

  test('a seeded open service gets a new line and labour in the amounts editor', async () => {
    const { browser } = env;
    [service] = query(
      env.service,
      `SELECT s.id, s.public_id AS publicId, s.labor_discount_cents AS discount,
              (SELECT COUNT(*) FROM service_lines l WHERE l.service_record_id = s.id) AS lines,
              (SELECT SUM(unit_amount_cents * quantity_milli / 1000) FROM service_lines l WHERE l.service_record_id = s.id) AS linesNet
         FROM service_records s WHERE s.title = '${TITLE}' AND s.status = 'IN_PROGRESS'`,
    );
    assert.ok(service, 'the sample workshop has no open brake service');
    await ui.openRow(TITLE, PLATE);
    await ui.moreAction('Tutarları Düzenle');
    const form = ui.panel('Tutarları Düzenle');
    await ui.click(await ui.button('İşlem veya Parça ekle', form));
    const row = `${form}//div[contains(@class,'line-row')][last()]`;
    await (await browser.$(`${row}//input[starts-with(@aria-label, "İşlem / Parça Adı, ")]`)).setValue(LINE.title);
    await (await browser.$(`${row}//input[starts-with(@aria-label, "Adet, ")]`)).setValue('1');
    await (await browser.$(`${row}//input[starts-with(@aria-label, "Birim fiyat (KDV hariç), ")]`)).setValue('1.500,00');
    const cost = await browser.$(`${row}//input[starts-with(@aria-label, "Birim maliyet, ")]`);
    if (await cost.isExisting()) await cost.setValue('200,00');
    await (await ui.field(form, 'İşçilik Ücreti')).setValue('500,00');
    vatOn = await browser.$(`${form}//input[@role="switch"]`).isSelected();
    await ui.submitForm('Tutarları Düzenle', 'Kaydet');
    await ui.toast('Tutarlar kaydedildi.');
    await browser.$(form).waitForExist({ ...WAIT, reverse: true });
    const [stored] = query(
      env.service,
      `SELECT labor_charge_cents AS labour, (SELECT COUNT(*) FROM service_lines WHERE service_record_id = ${service.id}) AS lines
         FROM service_records WHERE id = ${service.id}`,
    );
    assert.deepEqual(stored, { labour: LABOUR, lines: service.lines + 1 });
  });

  test('takes a payment with a proof, then one whose answer is lost and is recorded once', async () => {
    const { browser, proxy } = env;
    await ui.panelAction('Tahsilat Ekle');
    total = await paymentTotal();
    const net = service.linesNet + LINE.unit + LABOUR - service.discount;
    assert.equal(total, vatOn ? net + net / 5 : net);

    await chooseMethod('Nakit');
    const amount = await ui.field(paymentForm(), 'Ödenen Tutar');
    await amount.setValue('1.000,00');
    env.dialogs.next(images.png('dekont.png'));
    await ui.click(await ui.button('Dekont seç', paymentForm()));
    await ui.waitForText('.receipt', 'dekont.png', 'the proof');
    await ui.submitForm('Tahsilat Ekle / Düzenle', 'Tahsilatı Kaydet');
    await ui.toast(`${money(FIRST_PAYMENT)} ödeme kaydedildi. Kalan ödeme ${money(total - FIRST_PAYMENT)}.`);
    assert.deepEqual(
      payments().map(({ amount, method, proof }) => ({ amount, method, proof })),
      [{ amount: FIRST_PAYMENT, method: 'CASH', proof: 1 }],
    );

    // The rest, by card, filled in with "Tümü".
    await chooseMethod('Kredi Kartı');
    await ui.click(await ui.button('Tümü', paymentForm()));
    assert.equal(kurus(await amount.getValue()), total - FIRST_PAYMENT);
    const paymentRoute = new RegExp(`^/api/service-records/${service.publicId}/payment-rows(\\?|$)`);
    const lost = proxy.loseNextAnswer('POST', paymentRoute);
    await ui.submitForm('Tahsilat Ekle / Düzenle', 'Tahsilatı Kaydet');
    assert.ok((await lost) < 300, 'the service refused the payment');
    await ui.waitForText('aside.side-panel .pay-form', 'Bu tahsilatın yanıtı alınamadı.', 'the payment form');
    assert.equal(payments().length, 2);

    await ui.submitForm('Tahsilat Ekle / Düzenle', 'Yeniden gönder');
    await ui.toast(`${money(total - FIRST_PAYMENT)} ödeme kaydedildi. Kalan ödeme ${money(0)}.`);
    const rows = payments();
    assert.deepEqual(
      rows.map(({ amount, method }) => ({ amount, method })),
      [
        { amount: FIRST_PAYMENT, method: 'CASH' },
        { amount: total - FIRST_PAYMENT, method: 'CARD' },
      ],
    );
    assert.notEqual(rows[0].requestId, rows[1].requestId);
    // The resend was the held request itself, not a new payment.
    const bodies = proxy.bodiesSent('POST', paymentRoute);
    assert.equal(bodies.length, 3);
    assert.deepEqual(bodies[2], bodies[1]);
    assert.equal(bodies[2].clientRequestId, rows[1].requestId);
    assert.equal(typeof bodies[0].attachmentId, 'string');
    await ui.closePanel('Tahsilat Ekle / Düzenle');
  });

  test('completes with an exit photo and saves a PDF whose totals match', async () => {
    const { browser } = env;
    await ui.panelAction('Servisi Tamamla');
    const form = ui.panel('Servisi Tamamla');
    await ui.waitForText('.checklist, aside.side-panel', 'Kalemler ve tutarlar', 'the completion checklist');
    env.dialogs.next(images.jpeg('cikis.jpg'));
    await ui.click(await ui.button('Fotoğraf Ekle', form));
    await ui.waitForText('aside.side-panel', '1 fotoğraf kayıtlı', 'the exit photos');
    await (await browser.$(`${form}//select`)).selectByVisibleText('Fren Sistemi');
    await ui.submitForm('Servisi Tamamla', 'Servisi Tamamla');
    const confirm = ui.alertDialog('Servis tamamlansın mı?');
    await ui.click(await ui.button('Servisi Tamamla', confirm));

    const done = "//*[@role='dialog'][.//h2[normalize-space()='Servis tamamlandı']]";
    await browser.$(done).waitForDisplayed(WAIT);
    assert.ok((await browser.$(done).getText()).includes(`Toplam Tutar ${money(total)}`));
    const saved = join(env.dir, 'servis.pdf');
    env.dialogs.next(saved);
    await ui.click(await ui.button("PDF'yi Kaydet", done));
    await ui.waitForText('[role="dialog"] .dialog-status, [role="dialog"] .dialog-error', 'PDF kaydedildi.', 'the next-steps dialog');
    await ui.click(await ui.button('Kapat', done));
    await ui.toast(`Servis tamamlandı: ${PLATE}`);

    const [stored] = query(
      env.service,
      `SELECT status, service_category AS category,
              (SELECT COUNT(*) FROM stored_files f WHERE f.service_record_public_id = s.public_id AND f.kind = 'AFTER_SERVICE') AS exitPhotos
         FROM service_records s WHERE id = ${service.id}`,
    );
    assert.deepEqual(stored, { status: 'COMPLETED', category: 'Fren Sistemi', exitPhotos: 1 });

    assert.equal(readFileSync(saved).subarray(0, 5).toString('latin1'), '%PDF-');
    const text = execFileSync('pdftotext', ['-layout', saved, '-'], { encoding: 'utf8' }).replace(/[ \t]+/g, ' ');
    for (const line of [
      `İşçilik: ${money(LABOUR)}`,
      `${LINE.title} 1 ${money(LINE.unit)}`,
      `Genel toplam: ${money(total)}`,
      `Nakit: ${money(FIRST_PAYMENT)}`,
      `Kart: ${money(total - FIRST_PAYMENT)}`,
      `Ödenen: ${money(total)}`,
      `Kalan bakiye: ${money(0)}`,
    ])
      assert.ok(text.includes(line), `the PDF lacks "${line}":\n${text}`);
  });
});
