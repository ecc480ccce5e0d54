// The real program against the Workshop API service: a customer with two completed, unpaid
// services pays one collection spread over both from the customer's account; one allocation is
// released and the collection reversed, and the account and the finance figures come back each
// time. Then an equipment expense with an invoice is added and found in the month's summary and
// in the month's report PDF, saved through the save dialog and read back.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { WAIT, kurus, money, query, startWorkshop, steps, writeImages } from './workshop.mjs';

const CUSTOMER = 'İbrahim Koç';
// The second unpaid job is written into the sample workshop here: completing one through the
// program takes the whole start-to-finish road, which the service-record tests already drive.
const OLD_JOB = { publicId: 'srv_e2emoneyoldjob0000001', number: 'SRV-E2E-000001', title: 'Fren diski değişimi', total: 264_000 };
const EXPENSE = { name: 'Kompresör', cents: 1_200_000, vatCents: 200_000 };

let env;
let ui;
let images;

before(async () => {
  env = await startWorkshop();
  ui = steps(env.browser, env.dialogs);
  images = await writeImages(env.browser, env.dir);
  await ui.signInAsOwner();
});

after(async () => {
  if (env) await env.stop();
});

function write(sql) {
  execFileSync('sqlite3', ['-cmd', '.timeout 5000', join(env.service.dataDir, 'velmora.db'), sql]);
}

// The customer's completed jobs, oldest first, with what each still owes.
const jobs = () =>
  query(
    env.service,
    `SELECT s.id, s.public_id AS publicId, s.service_number AS number,
            COALESCE(s.total_price_cents, 0) AS total, s.paid_amount_cents AS paid
       FROM service_records s JOIN customers c ON c.id = s.customer_id
      WHERE c.full_name = '${CUSTOMER}' AND s.status = 'COMPLETED' AND s.deleted_at IS NULL
      ORDER BY s.completed_at`,
  );

const collections = () =>
  query(
    env.service,
    `SELECT k.id, k.amount_cents AS amount, k.payment_method AS method, k.reversed_at IS NOT NULL AS reversed
       FROM customer_collections k JOIN customers c ON c.id = k.customer_id WHERE c.full_name = '${CUSTOMER}'`,
  );

const allocations = (collectionId) =>
  query(
    env.service,
    `SELECT s.service_number AS number, a.amount_cents AS amount, a.released_at IS NOT NULL AS released
       FROM collection_allocations a JOIN service_records s ON s.id = a.service_record_id
      WHERE a.collection_id = ${collectionId} ORDER BY a.id`,
  );

const sidebar = (label) => env.browser.$(`//nav[@aria-label="Ana menü"]//button[.//span[normalize-space()=${JSON.stringify(label)}]]`);

// A finance tile's amount once it shows one, and the expected one when given: the screen may
// show the figures it had before its reads come back.
async function tile(label, expected) {
  let seen = '';
  await env.browser.waitUntil(
    async () => {
      seen = await env.browser.execute((name) => {
        const t = [...document.querySelectorAll('.fin-tile')].find((x) => x.querySelector('.fin-tile-label')?.textContent === name);
        return t?.querySelector('strong')?.textContent ?? '';
      }, label);
      return /^[\d.]+,\d{2}₺$/.test(seen) && (expected === undefined || kurus(seen) === expected);
    },
    { ...WAIT, timeoutMsg: `"${label}" showed "${seen}", expected ${expected === undefined ? 'an amount' : money(expected)}` },
  );
  return kurus(seen);
}

// The amount a summary line shows, once it shows the expected one (or any, without one).
async function summaryLine(name, expected) {
  let seen = '';
  await env.browser.waitUntil(
    async () => {
      seen = await env.browser.execute((n) => {
        const line = [...document.querySelectorAll('.fin-line')].find((l) => l.querySelector('dt')?.firstChild?.textContent === n);
        return line?.querySelector('dd')?.textContent ?? '';
      }, name);
      return /^[\d.]+,\d{2}₺$/.test(seen) && (expected === undefined || kurus(seen) === expected);
    },
    { ...WAIT, timeoutMsg: `the summary line "${name}" showed "${seen}", expected ${expected === undefined ? 'an amount' : money(expected)}` },
  );
  return kurus(seen);
}

const account = '//section[@aria-label="Cari hesap"]';

// The account summary's figure, once it is the expected one.
async function accountShows(label, expected) {
  await ui.waitForText(`section[aria-label="Cari hesap"] .rec-sums`, new RegExp(`${label}\\s+${money(expected).replaceAll('.', '\\.')}`), `the account's "${label}"`);
}

async function openCustomer() {
  const { browser } = env;
  await ui.click(await browser.$('nav[aria-label="Ana menü"] button[aria-keyshortcuts="Alt+2"]'));
  await ui.clickFresh(`//table[@aria-label="Müşteriler"]//tbody/tr[contains(., ${JSON.stringify(CUSTOMER)})]/td[1]`);
  await browser.$(account).waitForDisplayed(WAIT);
}

async function openFinance() {
  await ui.click(await sidebar('Finans'));
  await env.browser.$('.fin-tiles').waitForDisplayed(WAIT);
}

async function settle(title, confirmLabel, reason) {
  const dialog = ui.alertDialog(title);
  await env.browser.$(dialog).waitForDisplayed(WAIT);
  const confirm = await ui.button(confirmLabel, dialog);
  assert.equal(await confirm.isEnabled(), false, 'confirmed without a reason');
  await (await env.browser.$(`${dialog}//textarea`)).setValue(reason);
  await ui.click(confirm);
  await env.browser.$(dialog).waitForExist({ ...WAIT, reverse: true });
}

describe("a customer's collection over two unpaid services", () => {
  let old;
  let recent;
  let pendingBefore;
  let collectedBefore;
  let collection;

  test('one collection pays both services, oldest first, and the finance figures follow', async () => {
    const [seeded] = jobs();
    assert.ok(seeded && seeded.paid === 0, `${CUSTOMER} has no unpaid completed service in the sample workshop`);
    write(
      `INSERT INTO service_records (public_id, shop_id, service_number, vehicle_id, customer_id, status, title,
              service_category, current_km, labor_charge_cents, labor_discount_cents, total_price_cents,
              vat_amount_cents, paid_amount_cents, started_at, completed_at, created_at, updated_at)
       SELECT '${OLD_JOB.publicId}', shop_id, '${OLD_JOB.number}', vehicle_id, customer_id, 'COMPLETED', '${OLD_JOB.title}',
              'Fren Sistemi', current_km, 40000, 0, ${OLD_JOB.total}, 44000, 0,
              strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-46 days'), strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-45 days'),
              strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-46 days'), strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-45 days')
         FROM service_records WHERE id = ${seeded.id}`,
    );
    [old, recent] = jobs();
    assert.equal(old.number, OLD_JOB.number);
    const owed = old.total + recent.total;

    await openFinance();
    pendingBefore = await tile('Bekleyen tahsilat');
    collectedBefore = await tile('Bu ay tahsilat');

    await openCustomer();
    await accountShows('Kalan', owed);
    await ui.click(await ui.button('Tahsilat al', account));
    const form = ui.panel('Tahsilat al');
    // Whole lira with kuruş after a comma, as a person types it.
    await (await ui.field(form, 'Tutar')).setValue(`${Math.trunc(owed / 100)},${String(owed % 100).padStart(2, '0')}`);
    await ui.click(await env.browser.$(`${form}//div[contains(@class,'field')][span[normalize-space()="Yöntem"]]//button[normalize-space()="Nakit"]`));
    // The rows fill oldest first: each job its whole remaining amount, nothing left over.
    await ui.waitForText('aside.side-panel', `Dağıtılan: ${money(owed)} · Cari alacağı olarak kalacak: ${money(0)}`, 'the allocation summary');
    assert.equal(kurus(await (await ui.field(form, `${old.number} için dağıtılacak tutar`)).getValue()), old.total);
    assert.equal(kurus(await (await ui.field(form, `${recent.number} için dağıtılacak tutar`)).getValue()), recent.total);
    await ui.submitForm('Tahsilat al', 'Tahsilatı kaydet');
    await env.browser.$(form).waitForExist({ ...WAIT, reverse: true });

    [collection] = collections();
    assert.deepEqual(
      { amount: collection.amount, method: collection.method, reversed: collection.reversed },
      { amount: owed, method: 'CASH', reversed: 0 },
    );
    assert.deepEqual(allocations(collection.id), [
      { number: old.number, amount: old.total, released: 0 },
      { number: recent.number, amount: recent.total, released: 0 },
    ]);
    assert.deepEqual(
      jobs().map((j) => j.paid),
      [old.total, recent.total],
    );
    await accountShows('Kalan', 0);

    await openFinance();
    await tile('Bekleyen tahsilat', pendingBefore - owed);
    await tile('Bu ay tahsilat', collectedBefore + owed);
  });

  test('releasing one allocation gives its job its debt back and leaves the amount as credit', async () => {
    await openCustomer();
    await ui.click(await env.browser.$(`${account}//li[starts-with(normalize-space(), ${JSON.stringify(`${recent.number} · `)})]//button[normalize-space()="Dağıtımı kaldır"]`));
    await settle('Dağıtım kaldırılsın mı?', 'Dağıtımı kaldır', 'Yanlış işe dağıtıldı');

    assert.deepEqual(allocations(collection.id), [
      { number: old.number, amount: old.total, released: 0 },
      { number: recent.number, amount: recent.total, released: 1 },
    ]);
    assert.deepEqual(
      jobs().map((j) => j.paid),
      [old.total, 0],
    );
    await accountShows('Dağıtılmamış alacak', recent.total);
    await ui.waitForText(`section[aria-label="Cari hesap"] .rec-allocations`, 'Kaldırıldı', 'the released allocation');

    await openFinance();
    await tile('Bekleyen tahsilat', pendingBefore - old.total);
    // The money was taken all the same: the month's collection keeps it.
    await tile('Bu ay tahsilat', collectedBefore + old.total + recent.total);
  });

  test('reversing the collection brings every balance and figure back, keeping the record', async () => {
    await openCustomer();
    await ui.click(await ui.button('Geri al', account));
    await settle('Tahsilat geri alınsın mı?', 'Tahsilatı geri al', 'Nakit iade edildi');

    const [after] = collections();
    assert.equal(after.id, collection.id);
    assert.equal(after.reversed, 1);
    assert.ok(allocations(collection.id).every((a) => a.released === 1));
    assert.deepEqual(
      jobs().map((j) => j.paid),
      [0, 0],
    );
    await accountShows('Kalan', old.total + recent.total);
    await accountShows('Dağıtılmamış alacak', 0);
    await ui.waitForText(`section[aria-label="Cari hesap"]`, 'Geri alındı', 'the reversed collection');

    await openFinance();
    await tile('Bekleyen tahsilat', pendingBefore);
    await tile('Bu ay tahsilat', collectedBefore);
  });
});

describe('an equipment expense with an invoice', () => {
  test("is saved with its document and found in the month's summary and report PDF", async () => {
    const { browser } = env;
    await openFinance();
    await ui.click(await browser.$('//*[@role="tab"][starts-with(normalize-space(), "Finansal Özet")]'));
    const equipmentBefore = await summaryLine('İşletme ekipmanı ve diğer');

    await ui.click(await ui.button('Gider Ekle'));
    const form = ui.panel('Temel Gider Ekle');
    await ui.click(await browser.$(`${form}//*[@role="group"][@aria-label="Gider türü"]/button[normalize-space()="Ekipman ve diğer"]`));
    await (await ui.field(form, 'Kategori', 'select')).selectByVisibleText('Makine ve Cihaz');
    await (await ui.field(form, 'Gider adı')).setValue(EXPENSE.name);
    await (await ui.field(form, 'Tutar')).setValue('12.000,00');
    await ui.click(await browser.$(`${form}//div[contains(@class,'field')][span[normalize-space()="Ödeme yöntemi"]]//button[normalize-space()="IBAN"]`));
    await ui.click(await browser.$(`${form}//div[contains(@class,'field')][span[normalize-space()="KDV"]]//button[normalize-space()="%20"]`));
    await ui.waitForText('aside.side-panel', `KDV tutarı: ${money(EXPENSE.vatCents)} · KDV hariç: ${money(EXPENSE.cents - EXPENSE.vatCents)}`, 'the VAT hint');
    env.dialogs.next(images.png('fatura.png'));
    await ui.click(await ui.button('Belge ekle', form));
    await ui.waitForText('aside.side-panel', /fatura\.png · [\d,]+ KB\. Seçildi\./, 'the picked invoice');
    await ui.submitForm('Temel Gider Ekle', 'Gideri Kaydet');
    await ui.toast(`Gider kaydedildi: ${EXPENSE.name} · ${money(EXPENSE.cents)}`);

    const [stored, ...more] = query(
      env.service,
      `SELECT e.family, e.category, e.amount_cents AS amount, e.vat_amount_cents AS vat, e.payment_method AS method,
              f.kind AS documentKind
         FROM shop_expenses e LEFT JOIN stored_files f ON f.public_id = e.attachment_id WHERE e.name = '${EXPENSE.name}'`,
    );
    assert.equal(more.length, 0);
    assert.deepEqual(stored, {
      family: 'EQUIPMENT',
      category: 'MACHINERY',
      amount: EXPENSE.cents,
      vat: EXPENSE.vatCents,
      method: 'TRANSFER',
      documentKind: 'INVOICE_OR_RECEIPT',
    });
    await summaryLine('İşletme ekipmanı ve diğer', equipmentBefore + EXPENSE.cents);

    // The month's report as the owner saves it from the reports screen.
    await ui.click(await sidebar('Raporlar'));
    await ui.click(await browser.$('//*[@role="group"][@aria-label="Dönem türü"]/button[normalize-space()="Ay"]'));
    const saved = join(env.dir, 'aylik-rapor.pdf');
    env.dialogs.next(saved);
    await ui.click(await ui.button('PDF indir'));
    await ui.toast('Rapor kaydedildi.');
    assert.equal(readFileSync(saved).subarray(0, 5).toString('latin1'), '%PDF-');
    const text = execFileSync('pdftotext', ['-layout', saved, '-'], { encoding: 'utf8' }).replace(/[ \t]+/g, ' ');
    const [month] = query(
      env.service,
      `SELECT COUNT(*) AS n, SUM(amount_cents) AS cents FROM shop_expenses WHERE family = 'EQUIPMENT'
          AND strftime('%Y-%m', occurred_at, '+3 hours') = strftime('%Y-%m', 'now', '+3 hours')`,
    );
    assert.equal(month.cents, equipmentBefore + EXPENSE.cents);
    const line = `Ekipman ve diğer (${month.n} kayıt) ${money(month.cents)}`;
    assert.ok(text.includes(line), `the PDF lacks "${line}":\n${text}`);
  });
});
