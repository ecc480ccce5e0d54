// The real program against the Workshop API service: from the start form a new customer is made
// inside a new vehicle's form (make, series and model from the catalogue), both come back chosen
// and the service starts; the plate is changed; the vehicle is deleted and its plate added again,
// which brings the same record back with its history. The service's database is read each step.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { WAIT, query, startWorkshop, steps, writeImages } from './workshop.mjs';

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

const PLATE = '34 KV 2026';
const NEW_PLATE = '34 KV 2027';

// Every vehicle row the shop holds for the new customer, removed ones too.
const vehiclesOfCustomer = () =>
  query(
    env.service,
    `SELECT v.id, v.public_id AS publicId, v.plate_number AS plate, v.brand, v.model, v.variant,
            v.make_catalog_id AS make, v.model_catalog_id AS series, v.variant_catalog_id AS variant_id,
            v.fuel_type AS fuel, v.transmission, v.body_type AS body, v.model_year AS year, v.current_km AS km,
            v.archived_at IS NOT NULL AS archived, v.deleted_at IS NOT NULL AS deleted,
            c.full_name AS owner, c.phone
       FROM vehicles v JOIN customers c ON c.id = v.customer_id
      WHERE c.phone = '+905447654321' ORDER BY v.id`,
  );

const servicesOf = (vehicleId) =>
  query(
    env.service,
    `SELECT public_id AS publicId, status, title, deleted_at IS NOT NULL AS deleted
       FROM service_records WHERE vehicle_id = ${vehicleId} ORDER BY id`,
  );

describe('customers and vehicles through the program', () => {
  let vehicle;

  test('a customer and a vehicle added from the start form come back chosen, and the service starts', async () => {
    const { browser } = env;
    await ui.openServicesScreen();
    await ui.click(await ui.button('Servis Başlat'));
    const start = ui.panel('Servis Başlat');
    const search = await browser.$(`${start}//input[@aria-label="Araç"]`);
    await search.waitForDisplayed(WAIT);
    await search.setValue(PLATE);
    await ui.click(await ui.button('Araç Ekle', start));

    // The vehicle form, with the plate typed in the start form.
    const form = ui.panel('Araç Ekle');
    const plate = await browser.$(`${form}//input[@placeholder="34 ABC 123"]`);
    await plate.waitForDisplayed(WAIT);
    assert.equal(await plate.getValue(), PLATE);
    const pick = async (placeholder, typed, option) => {
      await (await browser.$(`${form}//input[@placeholder=${JSON.stringify(placeholder)}]`)).setValue(typed);
      await ui.clickFresh(`${form}//*[@role="option"][starts-with(normalize-space(), ${JSON.stringify(option)})]`);
    };
    await pick('Marka ara veya seç', 'renault', 'Renault');
    await pick('Seri ara veya yaz', 'cli', 'Clio');
    await pick('Model ara veya yaz', 'tce 90 joy', '1.0 TCe 90 Joy');
    await (await browser.$(`${form}//input[@placeholder="2019"]`)).setValue('2021');
    await (await browser.$(`${form}//input[@placeholder="0"]`)).setValue('45000');

    // "Yeni müşteri ekle" opens the customer form over the vehicle form, which keeps its input.
    await ui.clickFresh(`${form}//*[@role="option"][contains(., "Yeni müşteri ekle")]`);
    const customer = ui.panel('Müşteri Ekle');
    await (await ui.field(customer, 'Ad')).setValue('Deniz');
    await (await ui.field(customer, 'Soyad')).setValue('Karaca');
    await (await ui.field(customer, 'Telefon')).setValue('0544 765 43 21');
    await ui.submitForm('Müşteri Ekle', 'Müşteriyi Kaydet');
    await ui.toast('Müşteri eklendi: Deniz Karaca');
    await browser.$(customer).waitForExist({ ...WAIT, reverse: true });
    await ui.waitForText('aside.side-panel .svc-chosen', 'Deniz Karaca', 'the vehicle form');
    assert.equal(await plate.getValue(), PLATE, 'the vehicle form lost its input');

    await ui.submitForm('Araç Ekle', 'Aracı Kaydet');
    await ui.toast(`Araç eklendi: ${PLATE}`);
    await browser.$(form).waitForExist({ ...WAIT, reverse: true });

    [vehicle] = vehiclesOfCustomer();
    assert.deepEqual(
      { ...vehicle, id: undefined, publicId: undefined },
      {
        id: undefined,
        publicId: undefined,
        plate: '34KV2026',
        brand: 'Renault',
        model: 'Clio',
        variant: '1.0 TCe 90 Joy',
        make: 'mk-renault',
        series: 'sr-renault-clio',
        variant_id: 'vr-renault-clio-1-0-tce-90-joy',
        fuel: 'BENZIN',
        transmission: 'Manuel',
        body: 'Hatchback',
        year: 2021,
        km: 45000,
        archived: 0,
        deleted: 0,
        owner: 'Deniz Karaca',
        phone: '+905447654321',
      },
    );

    // Back in the start form with the new vehicle chosen and its owner shown.
    await ui.waitForText('aside.side-panel', 'Deniz Karaca', 'the start form');
    await (await ui.field(start, 'Giriş Kilometresi')).setValue('45120');
    env.dialogs.next(images.jpeg('giris.jpg'));
    await ui.click(await ui.button('Fotoğraf Ekle', start));
    await ui.waitForText('.svc-tiles', /giris\.jpg[\s\S]*Seçildi/, 'the photo tile');
    await browser.$(`${start}//textarea`).setValue('Yağ ve filtre bakımı');
    await ui.submitForm('Servis Başlat', 'Servisi Başlat');
    await ui.toast(`Servis başlatıldı: ${PLATE}`);
    assert.deepEqual(
      servicesOf(vehicle.id).map(({ status, deleted }) => ({ status, deleted })),
      [{ status: 'IN_PROGRESS', deleted: 0 }],
    );
  });

  test('changes the plate of the same record', async () => {
    const { browser } = env;
    await ui.click(await browser.$('nav[aria-label="Ana menü"] button[aria-keyshortcuts="Alt+3"]'));
    await (await browser.$('input[aria-label="Plaka ara"]')).setValue('34KV2026');
    await ui.click(await browser.$(`//table[@aria-label="Araçlar"]//tbody/tr[contains(., "${PLATE}")]/td[1]`));
    const details = ui.panel('Araç detayı');
    await ui.click(await ui.button('Plaka Değiştir', details));
    const form = ui.panel('Plaka Değiştir');
    await (await browser.$(`${form}//input[@placeholder="34 ABC 123"]`)).setValue(NEW_PLATE);
    await ui.submitForm('Plaka Değiştir', 'Plakayı Değiştir');
    await ui.click(await ui.button('Plakayı Değiştir', ui.alertDialog('Plaka değiştirilsin mi?')));
    await ui.toast(`Plaka değiştirildi: ${NEW_PLATE}`);

    const [now, ...others] = vehiclesOfCustomer();
    assert.equal(others.length, 0);
    assert.equal(now.id, vehicle.id);
    assert.equal(now.plate, '34KV2027');
    // The open visit stays on the vehicle.
    assert.equal(servicesOf(vehicle.id)[0].status, 'IN_PROGRESS');
  });

  test('a deleted vehicle whose plate is added again comes back with its history', async () => {
    const { browser } = env;
    // The visit is finished meanwhile (the completion road has its own test), so deleting keeps
    // the vehicle's history instead of removing it with the vehicle.
    execFileSync('sqlite3', [
      join(env.service.dataDir, 'velmora.db'),
      `UPDATE service_records SET status = 'COMPLETED', total_price_cents = 0,
              completed_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE vehicle_id = ${vehicle.id}`,
    ]);
    const details = ui.panel('Araç detayı');
    await ui.click(await ui.button('Aracı Sil', details));
    const dialog = ui.alertDialog('Aracı sil?');
    await ui.waitForText('[role="alertdialog"]', `${NEW_PLATE} aktif araç listesinden kaldırılacak.`, 'the delete dialog');
    await ui.click(await ui.button('Aracı Sil', dialog));
    await ui.toast(`Araç silindi: ${NEW_PLATE}`);
    let [gone] = vehiclesOfCustomer();
    assert.deepEqual({ archived: gone.archived, deleted: gone.deleted }, { archived: 1, deleted: 0 });

    // The plate searched for is not on the list; the empty list offers to add it.
    const search = await browser.$('input[aria-label="Plaka ara"]');
    await search.setValue('34KV2027');
    await ui.click(await ui.button(`${NEW_PLATE} plakasıyla ekle`));
    const form = ui.panel('Araç Ekle');
    const pick = async (placeholder, typed, option) => {
      await (await browser.$(`${form}//input[@placeholder=${JSON.stringify(placeholder)}]`)).setValue(typed);
      await ui.clickFresh(`${form}//*[@role="option"][starts-with(normalize-space(), ${JSON.stringify(option)})]`);
    };
    await pick('Marka ara veya seç', 'renault', 'Renault');
    await pick('Seri ara veya yaz', 'clio', 'Clio');
    await pick('Model ara veya yaz', 'joy', '1.0 TCe 90 Joy');
    await (await browser.$(`${form}//input[@placeholder="2019"]`)).setValue('2021');
    await (await browser.$(`${form}//input[@placeholder="0"]`)).setValue('45200');
    await pick('Ad veya telefon ile ara', 'Deniz Karaca', 'Deniz Karaca');
    await ui.submitForm('Araç Ekle', 'Aracı Kaydet');
    const question = ui.alertDialog('Bu araç daha önce kayıtlıydı');
    await ui.click(await ui.button('Evet, geri getir', question));
    await ui.toast(`Araç geri getirildi: ${NEW_PLATE}`);

    const rows = vehiclesOfCustomer();
    assert.equal(rows.length, 1, 'a second record was opened');
    [gone] = rows;
    assert.equal(gone.id, vehicle.id);
    assert.deepEqual({ plate: gone.plate, archived: gone.archived, deleted: gone.deleted }, { plate: '34KV2027', archived: 0, deleted: 0 });
    const history = servicesOf(vehicle.id);
    assert.deepEqual(
      history.map(({ status, deleted }) => ({ status, deleted })),
      [{ status: 'COMPLETED', deleted: 0 }],
    );
    // The brought-back vehicle is selected, and its inspector lists the finished visit.
    await ui.waitForText('aside.side-panel section[aria-label="Servis Geçmişi"]', history[0].title, 'the history');
  });
});
