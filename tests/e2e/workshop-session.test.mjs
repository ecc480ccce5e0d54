// The real program against the project's own Workshop API service: restoring with nothing stored,
// signing in and out, the palette over the sample workshop's records, and an account the desktop
// does not admit. Needs a display, a D-Bus session and a keyring (scripts/headless), and port 8443.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { startProgram } from './session.mjs';
import { startService } from './service.mjs';

const binary = process.env.VELMORA_BINARY;
if (!binary) throw new Error('VELMORA_BINARY must name the program to test');
const serviceBinary = process.env.VELMORA_SERVICE_BINARY ?? join(dirname(binary), 'velmora-service');

const CODE = '482916';
const OWNER = { digits: '5320001101', name: 'Mehmet Yılmaz' };
const MECHANIC = { digits: '5320001102' };
const SIGN_IN_TITLE = "Velmora'ya giriş yapın";
const WAIT = { timeout: 10000 };

let service;
let browser;
let stop;

before(async () => {
  service = await startService(serviceBinary, CODE);
  ({ browser, stop } = await startProgram(binary));
});

after(async () => {
  if (stop) await stop();
  if (service) await service.stop();
});

// Whether the keyring holds any refresh token of the program; the secret itself is thrown away.
function tokenStored() {
  const lookup = spawnSync('secret-tool', ['lookup', 'service', 'Velmora.Kavento'], {
    stdio: ['ignore', 'ignore', 'ignore'],
  });
  return lookup.status === 0;
}

const heading = (text) => browser.$(`h1=${text}`);
const button = (text) => browser.$(`button=${text}`);

async function signInScreenShown() {
  await heading(SIGN_IN_TITLE).waitForDisplayed(WAIT);
}

async function enterPhoneAndCode(digits) {
  const phone = await browser.$('input[type="tel"]');
  await phone.waitForEnabled(WAIT);
  await phone.setValue(digits);
  await button('Giriş Yap').click();
  await heading('Doğrulama kodu').waitForDisplayed(WAIT);
  // The sixth digit submits by itself.
  await browser.$('input[aria-label="Doğrulama kodu"]').addValue(CODE);
}

const accountButton = () => browser.$('button.account-btn');

describe('the owner of the sample workshop', () => {
  test('restoring with nothing stored lands on the sign-in screen without a banner', async () => {
    assert.equal(tokenStored(), false);
    await signInScreenShown();
    assert.equal(await browser.$('[role="alert"]').isExisting(), false);
  });

  test('signs in with the code and sees their own name on the account button', async () => {
    await enterPhoneAndCode(OWNER.digits);
    // The button is named by what it shows, name and role (hidden text on the narrow rail), then
    // where it leads.
    await accountButton().waitForDisplayed(WAIT);
    const named = async () => {
      const text = (await accountButton().getProperty('textContent')) ?? '';
      const name = text.indexOf(OWNER.name);
      return name >= 0 && text.indexOf('Sahip', name) > name && text.endsWith('Hesabım');
    };
    await browser.waitUntil(named, {
      ...WAIT,
      timeoutMsg: 'the account button never named the owner',
    });
    assert.equal(tokenStored(), true);
  });

  test('the palette offers to add an unknown plate, and only an unknown one', async () => {
    await browser.keys(['Control', 'k']);
    const search = await browser.$('input[aria-label="Kayıt veya ekran ara"]');
    await search.waitForDisplayed(WAIT);
    // Read in one go: the rows are drawn anew while the lists load.
    const options = () => browser.execute(() => [...document.querySelectorAll('[role="option"]')].map((o) => o.innerText));

    // A seeded vehicle's plate finds the vehicle; adding it again is not offered.
    await search.setValue('34 abc 123');
    await browser.waitUntil(async () => (await options()).some((t) => t.includes('34 ABC 123')), {
      ...WAIT,
      timeoutMsg: 'the seeded vehicle was not found',
    });
    assert.ok(!(await options()).some((t) => t.includes('Bu plakayla araç ekle')));

    await search.setValue('34 xyz 987');
    await browser.waitUntil(async () => (await options()).some((t) => t.includes('34 XYZ 987')), {
      ...WAIT,
      timeoutMsg: 'no row for the unknown plate',
    });
    const offered = await options();
    assert.equal(offered.length, 1);
    assert.match(offered[0], /Bu plakayla araç ekle/);
    await browser.keys('Escape');
    await search.waitForExist({ ...WAIT, reverse: true });
  });

  test('the services screen lists a seeded service record', async () => {
    await browser.$('nav[aria-label="Ana menü"] button[aria-keyshortcuts="Alt+4"]').click();
    let row;
    await browser.waitUntil(
      async () => {
        const rows = await browser.execute(() => [...document.querySelectorAll('tbody tr')].map((r) => r.innerText));
        row = rows.find((text) => text.includes('Periyodik bakım'));
        return row !== undefined;
      },
      { ...WAIT, timeoutMsg: 'the seeded service record was not listed' },
    );
    assert.match(row, /34 ABC 123/);
    assert.match(row, /Ahmet Çelik/);
  });

  test('signs out after confirming and the stored session is gone', async () => {
    await accountButton().click();
    const signOut = await browser.$('section.settings-page').$('button=Çıkış Yap');
    await signOut.waitForDisplayed(WAIT);
    await signOut.click();
    const dialog = await browser.$('[role="alertdialog"]');
    await dialog.waitForDisplayed(WAIT);
    assert.match(await dialog.getText(), /Çıkış yapılsın mı\?/);
    await dialog.$('button=Çıkış Yap').click();
    await signInScreenShown();
    assert.equal(tokenStored(), false);
  });
});

describe('a mechanic of the same workshop', () => {
  test('is refused with the account banner and nothing stays stored', async () => {
    await enterPhoneAndCode(MECHANIC.digits);
    const banner = await browser.$('[role="alert"]');
    await banner.waitForDisplayed(WAIT);
    const text = await banner.getText();
    assert.match(text, /Bu hesapla giriş yapılamıyor/);
    assert.match(text, /Masaüstü uygulaması şimdilik yalnızca işletme sahibi içindir\./);
    // Back at the number, not signed in.
    await signInScreenShown();
    assert.equal(await accountButton().isExisting(), false);
    assert.equal(tokenStored(), false);
  });
});
