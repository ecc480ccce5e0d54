// The real program against the Workshop API service: a seeded open service is completed and a
// reminder added from the completion dialog; the period is found under Maintenance, a call's
// outcome is logged, WhatsApp is opened with the maintenance message (the link goes to a recorder
// that stands in as the desktop's https handler, so no browser starts), and the period is closed
// with the next one opened. The home screen's counts then agree with the service's records.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { WAIT, money, query, startWorkshop, steps, writeImages } from './workshop.mjs';

const PLATE = '34 KLM 456';
const TITLE = 'Fren balatası değişimi';
const SHOP = 'Kuzey Oto Servis';

let env;
let ui;
let images;
let links;

// The desktop's default https handler, for this program only: a recorder that writes down each
// link it is given, found through the program's own XDG folders.
function linkRecorder() {
  const dir = mkdtempSync(join(tmpdir(), 'velmora-e2e-links.'));
  const opened = join(dir, 'opened.txt');
  const script = join(dir, 'record-link');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(script, 0o755);
  mkdirSync(join(dir, 'data/applications'), { recursive: true });
  mkdirSync(join(dir, 'config'), { recursive: true });
  writeFileSync(
    join(dir, 'data/applications/velmora-link-recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Link recorder\nExec=${script} %u\nNoDisplay=true\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n`,
  );
  writeFileSync(
    join(dir, 'config/mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=velmora-link-recorder.desktop\nx-scheme-handler/http=velmora-link-recorder.desktop\n',
  );
  return {
    env: {
      XDG_CONFIG_HOME: join(dir, 'config'),
      XDG_DATA_DIRS: `${join(dir, 'data')}:${process.env.XDG_DATA_DIRS ?? '/usr/local/share:/usr/share'}`,
    },
    opened: () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

before(async () => {
  links = linkRecorder();
  env = await startWorkshop({ programEnv: links.env });
  ui = steps(env.browser, env.dialogs);
  images = await writeImages(env.browser, env.dir);
  await ui.signInAsOwner();
});

after(async () => {
  if (env) await env.stop();
  links?.remove();
});

// Calendar days as the service counts them: Istanbul's.
const istanbulToday = () => new Intl.DateTimeFormat('en-CA', { timeZone: 'Europe/Istanbul' }).format(new Date());
function addDays(day, n) {
  const d = new Date(`${day}T00:00:00Z`);
  d.setUTCDate(d.getUTCDate() + n);
  return d.toISOString().slice(0, 10);
}
// Months ahead keeping the day of the month, never past the target month's last day.
function addMonths(day, n) {
  const [y, m, d] = day.split('-').map(Number);
  const first = new Date(Date.UTC(y, m - 1 + n, 1));
  const last = new Date(Date.UTC(first.getUTCFullYear(), first.getUTCMonth() + 1, 0)).getUTCDate();
  first.setUTCDate(Math.min(d, last));
  return first.toISOString().slice(0, 10);
}
const dotted = (day) => day.split('-').reverse().join('.');

const periodsOf = () =>
  query(
    env.service,
    `SELECT p.public_id AS id, p.status, p.close_reason AS reason, p.next_maintenance_date AS due
       FROM maintenance_periods p JOIN vehicles v ON v.id = p.vehicle_id
      WHERE v.plate_number = '${PLATE.replaceAll(' ', '')}' ORDER BY p.id`,
  );

const detailPanel = "//aside[contains(@class,'side-panel')][.//*[@aria-label='Bakım detayı']]";

describe('a reminder from completion to its next period', () => {
  test('completing the seeded service offers a reminder, saved six months ahead', async () => {
    const { browser } = env;
    assert.deepEqual(periodsOf(), [], 'the seeded vehicle already has a maintenance period');
    await ui.openServicesScreen();
    await ui.openRow(TITLE, PLATE);
    await ui.panelAction('Servisi Tamamla');
    const form = ui.panel('Servisi Tamamla');
    await ui.waitForText('aside.side-panel', 'Kalemler ve tutarlar', 'the completion checklist');
    env.dialogs.next(images.jpeg('cikis.jpg'));
    await ui.click(await ui.button('Fotoğraf Ekle', form));
    await ui.waitForText('aside.side-panel', '1 fotoğraf kayıtlı', 'the exit photos');
    await (await browser.$(`${form}//select`)).selectByVisibleText('Fren Sistemi');
    await ui.submitForm('Servisi Tamamla', 'Servisi Tamamla');
    await ui.click(await ui.button('Servisi Tamamla', ui.alertDialog('Servis tamamlansın mı?')));

    const done = "//*[@role='dialog'][.//h2[normalize-space()='Servis tamamlandı']]";
    await ui.click(await ui.button('Hatırlatma Ekle', done));
    const reminder = ui.panel('Hatırlatma ekle');
    // The vehicle comes filled in with its owner.
    await ui.waitForText('aside.side-panel', 'Ayşe', 'the reminder form');
    await ui.click(await ui.button('6 Ay', reminder));
    await ui.submitForm('Hatırlatma ekle', 'Hatırlatmayı kaydet');
    await ui.toast(`Hatırlatma eklendi: ${PLATE}`);
    await browser.$(reminder).waitForExist({ ...WAIT, reverse: true });

    const [period, ...more] = periodsOf();
    assert.equal(more.length, 0);
    assert.deepEqual({ status: period.status, due: period.due }, { status: 'ACTIVE', due: addMonths(istanbulToday(), 6) });
  });

  test('the period is found under Maintenance, a call is logged and WhatsApp gets the maintenance message', async () => {
    const { browser } = env;
    const [period] = periodsOf();
    await ui.click(await browser.$('//nav[@aria-label="Ana menü"]//button[.//span[normalize-space()="Bakım"]]'));
    const search = await browser.$('input[aria-label="Bakım ara"]');
    await search.waitForDisplayed(WAIT);
    await search.setValue('34klm456');
    await ui.clickFresh(`//table[@aria-label="Bakımlar"]//tbody/tr[contains(., ${JSON.stringify(PLATE)})]/td[1]`);
    await ui.waitForText('aside.side-panel', dotted(period.due), 'the period inspector');
    await ui.waitForText('aside.side-panel', 'Henüz iletişim kaydı yok.', 'the period inspector');

    await ui.click(await ui.button('İletişim Sonucu', detailPanel));
    const contact = ui.panel('İletişim Sonucu');
    await ui.click(await ui.button('Ara', contact));
    await ui.click(await ui.button('Geçildi', contact));
    await ui.submitForm('İletişim Sonucu', 'Sonucu Kaydet');
    await ui.toast('İletişim sonucu kaydedildi: Geçildi');
    await browser.$(contact).waitForExist({ ...WAIT, reverse: true });
    await ui.waitForText(detailPanel, /İletişim geçmişi\s*1[\s\S]*Geçildi[\s\S]*Ara/, 'the contact history');
    const contacts = query(
      env.service,
      `SELECT c.method, c.outcome FROM maintenance_contacts c JOIN maintenance_periods p ON p.id = c.period_id WHERE p.public_id = '${period.id}'`,
    );
    assert.deepEqual(contacts, [{ method: 'call', outcome: 'contacted' }]);

    await ui.click(await ui.button('WhatsApp', detailPanel));
    await ui.waitForText(detailPanel, "WhatsApp açıldı. Mesajı WhatsApp'ta siz gönderirsiniz.", 'the WhatsApp status');
    let opened = [];
    await browser.waitUntil(async () => (opened = links.opened()).length > 0, { ...WAIT, timeoutMsg: 'no link reached the desktop' });
    assert.equal(opened.length, 1);
    const [{ phone }] = query(
      env.service,
      `SELECT c.phone FROM customers c JOIN vehicles v ON v.customer_id = c.id WHERE v.plate_number = '34KLM456'`,
    );
    const link = new URL(opened[0]);
    assert.equal(`${link.origin}${link.pathname}`, `https://wa.me/${phone.replace(/\D/g, '')}`);
    assert.equal(link.searchParams.get('text'), `Merhaba, ${PLATE} plakalı aracınızın bakım tarihi ${dotted(period.due)}. Servisimiz olarak size ulaşıyoruz.`);
  });

  test('closing it as done in the workshop opens the next period a year ahead', async () => {
    const { browser } = env;
    await ui.click(await ui.button('Dönemi Kapat', detailPanel));
    const close = ui.panel('Dönemi Kapat');
    await ui.click(await ui.button('Serviste tamamlandı', close));
    await ui.click(await browser.$(`${close}//label[contains(., "Yeni takip aç")]//input[@type="checkbox"]`));
    await ui.click(await ui.button('1 Yıl', close));
    await ui.submitForm('Dönemi Kapat', 'Kapat ve Yeni Aç');
    await ui.toast(`Dönem kapatıldı: ${PLATE} · Serviste tamamlandı`);
    await browser.$(close).waitForExist({ ...WAIT, reverse: true });

    const next = addMonths(istanbulToday(), 12);
    const [closed, opened, ...more] = periodsOf();
    assert.equal(more.length, 0);
    assert.equal(closed.reason, 'completed');
    assert.notEqual(closed.status, 'ACTIVE');
    assert.deepEqual({ status: opened.status, due: opened.due }, { status: 'ACTIVE', due: next });
    // The new period is the one shown now.
    await ui.waitForText(detailPanel, dotted(next), 'the new period');
  });
});

describe('the home screen', () => {
  test("its counts agree with the service's records", async () => {
    const { browser } = env;
    const [{ shop }] = query(env.service, `SELECT id AS shop FROM shops WHERE name = '${SHOP}'`);
    const today = istanbulToday();
    const [counts] = query(
      env.service,
      `SELECT (SELECT COUNT(*) FROM service_records WHERE shop_id = ${shop} AND deleted_at IS NULL AND status = 'IN_PROGRESS') AS open,
              (SELECT COUNT(*) FROM maintenance_periods WHERE shop_id = ${shop} AND status = 'ACTIVE' AND next_maintenance_date < '${today}') AS late,
              (SELECT COUNT(*) FROM maintenance_periods WHERE shop_id = ${shop} AND status = 'ACTIVE'
                  AND next_maintenance_date BETWEEN '${today}' AND '${addDays(today, 30)}') AS soon,
              (SELECT SUM(total_price_cents - paid_amount_cents) FROM service_records WHERE shop_id = ${shop} AND deleted_at IS NULL
                  AND status = 'COMPLETED' AND total_price_cents > paid_amount_cents) AS owed,
              (SELECT COUNT(DISTINCT customer_id) FROM service_records WHERE shop_id = ${shop} AND deleted_at IS NULL
                  AND status = 'COMPLETED' AND total_price_cents > paid_amount_cents) AS debtors,
              (SELECT COUNT(*) FROM quotes WHERE shop_id = ${shop} AND status = 'WAITING') AS quotes,
              (SELECT SUM(total_cents) FROM quotes WHERE shop_id = ${shop} AND status = 'WAITING') AS quoted`,
    );
    // The service just completed is among the debts and no longer in the workshop.
    assert.ok(counts.owed > 0 && counts.late + counts.soon > 0, JSON.stringify(counts));

    await ui.click(await browser.$('nav[aria-label="Ana menü"] button[aria-keyshortcuts="Alt+1"]'));
    // Home shows its last figures while it reads them again; the read settles on the service's.
    await ui.waitForText('.home-indicators', new RegExp(`Servisteki araç\\s+${counts.open}\\b`), 'the vehicles in the workshop');
    await ui.waitForText('.home-indicators', `${counts.soon} yaklaşan (30 gün) · ${counts.late} geciken`, 'the maintenance indicator');
    await ui.waitForText('.home-grid', `${money(counts.owed)} toplam alacak · ${counts.debtors} müşteri`, 'the outstanding payments');
    await ui.waitForText('.home-grid', `${money(counts.quoted)} · ${counts.quotes} teklif`, 'the waiting quotes');
    const rows = await browser.execute(() => [...document.querySelectorAll('table[aria-label="Bekleyen ödemeler"] tbody tr')].map((r) => r.innerText));
    assert.ok(rows.some((r) => r.includes(PLATE)), rows.join('\n'));
  });
});
