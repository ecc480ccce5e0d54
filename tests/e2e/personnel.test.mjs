// The real program against the Workshop API service: the owner adds an employee and verifies the
// phone with the code the service sent (locally its SMS outbox), takes a right away and the
// employee's next request is refused; then saves the monthly Excel export and sends a small
// import, whose request shows on the status list.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { request } from 'node:https';
import { homedir } from 'node:os';
import { join } from 'node:path';
import { WAIT, query, startWorkshop, steps } from './workshop.mjs';

const FIRST = 'Deniz';
const LAST = 'Aksoy';
const NAME = `${FIRST} ${LAST}`;
const DIGITS = '5320001190';
const PHONE = `+90${DIGITS}`;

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

// The last code the service sent to this number, read from its SMS outbox.
function sentCode(kind, phone) {
  const text = readFileSync(join(env.service.dataDir, 'sms-outbox'), 'utf8');
  const codes = [...text.matchAll(new RegExp(`^${kind} for \\${phone}: (\\d{6}) `, 'gm'))].map((m) => m[1]);
  assert.ok(codes.length > 0, `no ${kind} for ${phone} in the outbox:\n${text}`);
  return codes.at(-1);
}

// The employee's own calls straight to the service, as their mobile application makes them.
const devCa = readFileSync(join(process.env.VELMORA_DEV_HOME || join(homedir(), '.local/share/velmora-dev'), 'ca.pem'));
function call(method, path, body, token) {
  const payload = body === undefined ? undefined : Buffer.from(JSON.stringify(body));
  return new Promise((resolve, reject) => {
    const req = request(
      { host: '127.0.0.1', port: env.service.port, path, method, ca: devCa, headers: {
        accept: 'application/json',
        ...(payload ? { 'content-type': 'application/json', 'content-length': String(payload.length) } : {}),
        ...(token ? { authorization: `Bearer ${token}` } : {}),
      } },
      (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (c) => (text += c));
        res.on('end', () => resolve({ status: res.statusCode, json: text ? JSON.parse(text) : null }));
      },
    );
    req.on('error', reject);
    if (payload) req.write(payload);
    req.end();
  });
}

const membership = () =>
  query(env.service, `SELECT m.public_id AS id, m.status FROM memberships m JOIN users u ON u.id = m.user_id WHERE u.phone = '${PHONE}'`);

describe('an employee added, verified and held to their rights', () => {
  test('adds an employee by phone and verifies it with the code the service sent', async () => {
    const { browser } = env;
    await ui.click(await browser.$('//nav[@aria-label="Ana menü"]//button[.//span[normalize-space()="Personel"]]'));
    await ui.click(await browser.$('(//button[normalize-space()="Çalışan Ekle"])[1]'));
    const form = ui.panel('Çalışan Ekle');
    await (await ui.field(form, 'Ad')).setValue(FIRST);
    await (await ui.field(form, 'Soyad')).setValue(LAST);
    await (await ui.field(form, 'Telefon')).setValue(DIGITS);
    // The sample workshop has not defined the staff role yet: the first add does it on the way.
    await ui.submitForm('Çalışan Ekle', 'Çalışanı ekle');
    await ui.waitForText('aside.side-panel', 'Önce Personel rolünün yetkilerini belirleyin.', 'the role step');
    await ui.submitForm('Çalışan Ekle', 'Kaydet ve çalışanı ekle');

    const dialog = ui.alertDialog('Telefonu doğrula');
    await ui.waitForText("[role='alertdialog']", 'numarasına gönderildi.', 'the verify dialog');
    assert.deepEqual(membership().map((m) => m.status), ['INVITED']);
    const code = sentCode('staff verification code', PHONE);
    // WebKitWebDriver calls the dialog's field not interactable while the modal settles; the code
    // goes in as typing would put it, through the field's own input event.
    await browser.execute((value) => {
      const field = document.querySelector('[role="alertdialog"] input[autocomplete="one-time-code"]');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, value);
      field.dispatchEvent(new Event('input', { bubbles: true }));
    }, code);
    await browser.waitUntil(
      () =>
        browser.execute(() => {
          const button = [...document.querySelectorAll('[role="alertdialog"] button')].find((b) => b.textContent.trim() === 'Kodu Doğrula');
          if (!button || button.disabled) return false;
          button.click();
          return true;
        }),
      { ...WAIT, timeoutMsg: 'Kodu Doğrula never became enabled' },
    );
    await ui.toast(`Telefon doğrulandı. ${NAME} artık giriş yapabilir.`);
    await browser.$(dialog).waitForExist({ ...WAIT, reverse: true });
    assert.deepEqual(membership().map((m) => m.status), ['ACTIVE']);
    await ui.waitForText('table', NAME, 'the member list');
  });

  test('a right switched off is refused on the employee’s next request', async () => {
    const { browser } = env;
    // The employee signs in on their own, with the code the service sends them.
    assert.equal((await call('POST', '/api/auth/desktop/otp/request', { phone: PHONE })).status, 200);
    const signedIn = await call('POST', '/api/auth/desktop/otp/verify', { phone: PHONE, code: sentCode('sign-in code', PHONE) });
    assert.equal(signedIn.status, 200, JSON.stringify(signedIn.json));
    const token = signedIn.json.accessToken;
    assert.equal((await call('GET', '/api/service-records', undefined, token)).status, 200);

    // The member's panel is open after verifying.
    await ui.click(await ui.button('Yetkiler', ui.panel(NAME)));
    const sheet = ui.panel('Yetkiler');
    const view = await browser.$(`${sheet}//input[@role="switch"][@aria-label="Servisleri görme"]`);
    await view.waitForEnabled(WAIT);
    assert.equal(await view.isSelected(), true);
    await ui.click(view);
    await ui.waitForText('aside.side-panel', 'Özel yetki', 'the sheet after the change');
    await browser.waitUntil(async () => !(await view.isSelected()) && (await view.isEnabled()), { ...WAIT, timeoutMsg: 'the switch stayed on' });

    const refused = await call('GET', '/api/service-records', undefined, token);
    assert.equal(refused.status, 403, JSON.stringify(refused.json));
    // The same token still works where the employee keeps the right.
    assert.equal((await call('POST', '/api/attendance/check-in', {}, token)).status, 201);
    await ui.closePanel('Yetkiler');
  });
});

describe('the workshop’s data out and in', () => {
  test('saves the monthly Excel export as a workbook with one sheet per heading', async () => {
    const { browser } = env;
    await ui.click(await browser.$('nav[aria-label="Ana menü"] button[aria-keyshortcuts="Alt+6"]'));
    await ui.click(await browser.$('//nav[@aria-label="Ayar sayfaları"]//button[normalize-space()="Verilerinizi indirin"]'));
    await ui.waitForText('.settings-page', /Bu ay kalan hak\s+\d+ indirme/, 'the export quota');
    const saved = join(env.dir, 'veriler.xlsx');
    env.dialogs.next(saved);
    await ui.click(await ui.button('Excel Olarak İndir'));
    await ui.waitForText('.settings-page', 'Excel kaydedildi.', 'the export page');

    assert.equal(readFileSync(saved).subarray(0, 4).toString('hex'), '504b0304', 'not a zip');
    const unzip = (part) => execFileSync('unzip', ['-p', saved, part], { encoding: 'utf8' });
    const sheets = [...unzip('xl/workbook.xml').matchAll(/<sheet name="([^"]*)"/g)].map((m) => m[1]);
    assert.deepEqual(sheets, ['Tamamlanan Servisler', 'Açık Servisler', 'Teklifler', 'Müşteriler', 'Araçlar', 'Personel']);
    // The employee added above is on the staff sheet.
    assert.ok(unzip('xl/sharedStrings.xml').includes(NAME), 'the new employee is not in the workbook');
    const [job] = query(env.service, `SELECT status FROM shop_data_exports`);
    assert.equal(job.status, 'READY');
  });

  test('sends a small import picked in the open dialog and shows it on the request list', async () => {
    const { browser } = env;
    await ui.click(await browser.$('//nav[@aria-label="Ayar sayfaları"]//button[normalize-space()="Geçmiş verilerinizi aktarın"]'));
    const file = join(env.dir, 'musteriler.csv');
    writeFileSync(file, 'Ad Soyad;Telefon;Plaka\nAli Veli;05321234567;34 ABC 123\n');
    env.dialogs.next(file);
    await ui.click(await ui.button('Dosya seç'));
    await ui.waitForText('.settings-page', /musteriler\.csv[\s\S]*1 \/ 10 dosya/, 'the picked file');
    await (await ui.field('//section[contains(@class,"settings-page")]', 'Kaynak sistem')).setValue('Eski program');
    await ui.click(await ui.button('Talebi gönder'));
    await ui.waitForText('.settings-page', 'Veri aktarım talebiniz alındı', 'the import page');

    const [sent] = query(env.service, `SELECT public_id AS id, status, source_system_name AS source FROM data_imports`);
    assert.deepEqual({ status: sent.status, source: sent.source }, { status: 'UPLOADED', source: 'Eski program' });
    const list = `//section[@aria-label="Talepleriniz"]`;
    await ui.waitForText(`section[aria-label="Talepleriniz"] tbody`, new RegExp(`${sent.id}[\\s\\S]*1 dosya[\\s\\S]*Alındı[\\s\\S]*Ekibimiz en kısa sürede işleme alacak.`), 'the request list');
    await ui.click(await browser.$(`${list}//button[@aria-label=${JSON.stringify(`Talep dosyaları: ${sent.id}`)}]`));
    await ui.waitForText(`section[aria-label="Talepleriniz"] tbody`, /musteriler\.csv\s+\d+ B/, 'the request’s files');
  });
});
