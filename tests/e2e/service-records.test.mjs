// The real program against the Workshop API service: a service is started for a seeded vehicle
// with an entry photo, found in the open tab, given a note and cancelled; a start whose answer
// was lost on the way back is sent again with the same client request id and makes one record.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { WAIT, query, startWorkshop, steps, writeImages } from './workshop.mjs';

let env;
let ui;
let images;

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

// The records this program made for a vehicle: the seeded ones carry no client request id.
const recordsOf = (plate) =>
  query(
    env.service,
    `SELECT s.public_id AS id, s.status, s.client_request_id AS requestId, s.description, s.internal_note AS note,
            s.cancel_reason AS reason,
            (SELECT COUNT(*) FROM stored_files f WHERE f.service_record_public_id = s.public_id AND f.kind = 'BEFORE_SERVICE') AS photos
       FROM service_records s JOIN vehicles v ON v.id = s.vehicle_id
      WHERE v.plate_number = '${plate}' AND s.client_request_id IS NOT NULL`,
  );

describe('starting a service', () => {
  test('starts one for a seeded vehicle with an entry photo and lists it under the open tab', async () => {
    const form = await ui.fillStartForm('34ZN', '34 ZN 9087', images.jpeg('giris.jpg'), 'Ön takımdan ses geliyor');
    await ui.submitForm('Servis Başlat', 'Servisi Başlat');
    await ui.toast('Servis başlatıldı: 34 ZN 9087');
    await env.browser.$(form).waitForExist({ ...WAIT, reverse: true });

    const [record, ...more] = recordsOf('34ZN9087');
    assert.equal(more.length, 0);
    assert.equal(record.status, 'IN_PROGRESS');
    assert.equal(record.description, 'Ön takımdan ses geliyor');
    assert.equal(record.photos, 1);
    assert.match(record.requestId, /^dss-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);

    await ui.click(await env.browser.$('//*[@role="tab"][starts-with(normalize-space(), "Devam Ediyor")]'));
    await env.browser.waitUntil(
      async () => (await ui.rowTexts()).filter((t) => t.includes('34 ZN 9087')).length === 1,
      { ...WAIT, timeoutMsg: 'the new service was not listed once under the open tab' },
    );
    const rows = await ui.rowTexts();
    // The open tab holds only open services: the seeded ones and this one.
    assert.ok(rows.every((t) => t.includes('Devam Ediyor')), rows.join('\n'));
  });

  test('adds a note to it and cancels it', async () => {
    const { browser } = env;
    await ui.openRow('34 ZN 9087');
    await ui.moreAction('Notları Düzenle');
    const notes = ui.panel('Notları Düzenle');
    const internal = await ui.field(notes, 'Servis notu', 'textarea');
    await internal.setValue('Müşteri akşam 6’da arayacak.');
    await ui.submitForm('Notları Düzenle', 'Kaydet');
    await ui.toast('Notlar kaydedildi.');
    await browser.$(notes).waitForExist({ ...WAIT, reverse: true });
    await ui.waitForText('aside.side-panel', 'Müşteri akşam 6’da arayacak.', 'the detail panel');

    await ui.moreAction('Servisi İptal Et');
    const dialog = ui.alertDialog('Servisi iptal etmek istiyor musunuz?');
    const confirm = await ui.button('Servisi İptal Et', dialog);
    // Nothing is sent until a reason is chosen.
    assert.equal(await confirm.isEnabled(), false);
    await (await browser.$(`${dialog}//select`)).selectByVisibleText('Müşteri vazgeçti');
    await ui.click(confirm);
    await ui.toast('Servis iptal edildi.');
    await ui.waitForText('aside.side-panel', 'Neden: Müşteri vazgeçti', 'the cancelled panel');

    const [record] = recordsOf('34ZN9087');
    assert.equal(record.status, 'CANCELLED');
    assert.equal(record.note, 'Müşteri akşam 6’da arayacak.');
    assert.equal(record.reason, 'Müşteri vazgeçti');
    await ui.click(await env.browser.$('//*[@role="tab"][starts-with(normalize-space(), "Devam Ediyor")]'));
    await env.browser.waitUntil(async () => !(await ui.rowTexts()).some((t) => t.includes('34 ZN 9087')), {
      ...WAIT,
      timeoutMsg: 'the cancelled service stayed under the open tab',
    });
  });
});

describe('a start whose answer is lost', () => {
  test('is sent again with the same client request id and makes one record', async () => {
    const { browser, proxy } = env;
    const form = await ui.fillStartForm('34ELF', '34 ELF 55', images.png('giris.png'), 'Egzozdan duman');

    const startRoute = /^\/api\/service-records\/start(\?|$)/;
    const lost = proxy.loseNextAnswer('POST', startRoute);
    await ui.submitForm('Servis Başlat', 'Servisi Başlat');
    assert.ok((await lost) < 300, 'the service refused the start');
    await ui.waitForText('aside.side-panel', 'İstek gönderildi ama yanıt alınamadı.', 'the start form');
    await ui.waitForText('aside.side-panel', 'Servis için yanıt alınamadı; başlatılmış olabilir.', 'the start form');
    // The fields and photos are locked to the request that was sent.
    assert.ok(await browser.$(`${form}//fieldset[@disabled]//textarea`).isExisting());
    // The service did start it: the answer was lost, not the request.
    const [first, ...others] = recordsOf('34ELF55');
    assert.equal(others.length, 0);
    assert.equal(first.status, 'IN_PROGRESS');

    await ui.submitForm('Servis Başlat', 'Servisi Başlat');
    await ui.toast('Servis başlatıldı: 34 ELF 55');
    assert.deepEqual(recordsOf('34ELF55'), [first]);
    // Byte for byte the same request: the same client request id and the same photo.
    const bodies = proxy.bodiesSent('POST', startRoute);
    assert.equal(bodies.length, 3, 'the first service, the lost start and its resend');
    const [, lostOne, resent] = bodies;
    assert.deepEqual(resent, lostOne);
    assert.equal(lostOne.clientRequestId, first.requestId);
    assert.equal(first.photos, 1);
    assert.match(first.requestId, /^dss-/);
  });
});
