// What the service-record tests share: the sample workshop's service behind the answer-loss
// proxy, the program with its dialogs answered from a file, the owner's sign-in, and small steps
// over the UI's visible Turkish texts. Needs scripts/headless and port 8443.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { startAnswerLossProxy } from './answer-loss-proxy.mjs';
import { startProgram } from './session.mjs';
import { startService } from './service.mjs';

export const WAIT = { timeout: 15000 };
const CODE = '482916';
const OWNER_DIGITS = '5320001101';

// The answers the program's open and save dialogs take, one per dialog in order; a test adds the
// next one right before the step that opens it.
class DialogAnswers {
  constructor(file) {
    this.file = file;
    this.answers = [];
    this.save();
  }
  save() {
    writeFileSync(this.file, JSON.stringify(this.answers));
  }
  next(answer) {
    this.answers.push(answer);
    this.save();
  }
}

// `programEnv` adds to the program's environment (for example where links are opened).
export async function startWorkshop({ programEnv = {} } = {}) {
  const binary = process.env.VELMORA_BINARY;
  if (!binary) throw new Error('VELMORA_BINARY must name the program to test');
  const serviceBinary = process.env.VELMORA_SERVICE_BINARY ?? join(dirname(binary), 'velmora-service');
  const dir = mkdtempSync(join(tmpdir(), 'velmora-e2e-files.'));
  const parts = [];
  const stop = async () => {
    for (const part of parts.reverse()) await part.stop().catch(() => {});
    rmSync(dir, { recursive: true, force: true });
    // The owner's session outlives the program in the keyring; the next test file starts signed out.
    spawnSync('secret-tool', ['clear', 'service', 'Velmora.Kavento'], { stdio: 'ignore' });
  };
  try {
    const service = await startService(serviceBinary, CODE, { port: 0 });
    parts.push(service);
    const proxy = await startAnswerLossProxy(service.port);
    parts.push(proxy);
    const dialogs = new DialogAnswers(join(dir, 'dialog-answers.json'));
    const { browser, stop: stopProgram } = await startProgram(binary, ['--dialog-answers', dialogs.file], programEnv);
    parts.push({ stop: stopProgram });
    await browser.setTimeout({ script: 20000 });
    return { browser, service, proxy, dialogs, dir, stop };
  } catch (e) {
    await stop();
    throw e;
  }
}

// Runs one query on the service's database, read-only, and answers its rows as arrays.
export function query(service, sql) {
  const out = execFileSync('sqlite3', ['-readonly', '-json', join(service.dataDir, 'velmora.db'), sql], {
    encoding: 'utf8',
  });
  return out.trim() === '' ? [] : JSON.parse(out);
}

// Real image files, drawn by the program's own web engine, so the service's content check sees
// what a camera would give it.
export async function writeImages(browser, dir) {
  const made = await browser.execute(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 48;
    canvas.height = 32;
    const g = canvas.getContext('2d');
    g.fillStyle = '#2a6f97';
    g.fillRect(0, 0, 48, 32);
    g.fillStyle = '#f4a261';
    g.fillRect(8, 8, 20, 14);
    return { jpeg: canvas.toDataURL('image/jpeg', 0.8), png: canvas.toDataURL('image/png') };
  });
  const write = (name, dataUrl) => {
    const file = join(dir, name);
    writeFileSync(file, Buffer.from(dataUrl.split(',')[1], 'base64'));
    return file;
  };
  const files = { jpeg: (name) => write(name, made.jpeg), png: (name) => write(name, made.png) };
  assert.equal(Buffer.from(made.jpeg.split(',')[1], 'base64').subarray(0, 3).toString('hex'), 'ffd8ff');
  return files;
}

export function steps(browser, dialogs) {
  const xText = (text) => `normalize-space()=${JSON.stringify(text)}`;
  const button = (text, scope = '') => browser.$(`${scope}//button[${xText(text)}]`);
  const panel = (title) => `//aside[contains(@class,'side-panel')][.//h2[${xText(title)}]]`;
  const alertDialog = (title) => `//*[@role='alertdialog'][.//h2[${xText(title)}]]`;
  // Every match's text: a form panel and the detail panel may be open side by side.
  // A CSS selector, or an XPath when it starts with "/" or "(".
  const textOf = (selector) =>
    browser.execute((s) => {
      let found;
      if (s.startsWith('/') || s.startsWith('(')) {
        const snap = document.evaluate(s, document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
        found = Array.from({ length: snap.snapshotLength }, (_, i) => snap.snapshotItem(i));
      } else found = [...document.querySelectorAll(s)];
      return found.map((e) => e.innerText).join('\n');
    }, selector);

  async function waitForText(selector, expected, what) {
    let seen = '';
    await browser.waitUntil(
      async () => {
        seen = await textOf(selector);
        return typeof expected === 'string' ? seen.includes(expected) : expected.test(seen);
      },
      { ...WAIT, timeoutMsg: `${what}: never showed ${expected}; last text: ${seen}` },
    );
    return seen;
  }

  // Toasts last four seconds; on a loaded machine a poll can miss one whole. Every toast the page
  // shows is written down as it appears, and a wait reads what was shown since the last click.
  let toastMark = 0;
  const toastLog = () =>
    browser.execute(() => {
      if (!window.__toastLog) {
        const log = [];
        window.__toastLog = log;
        new MutationObserver(() => {
          const text = [...document.querySelectorAll('.toast-line')].map((e) => e.innerText).join('\n').trim();
          if (text && log[log.length - 1] !== text) log.push(text);
        }).observe(document.body, { childList: true, subtree: true, characterData: true });
      }
      return window.__toastLog;
    });
  const markToasts = async () => {
    toastMark = (await toastLog()).length;
  };

  // Clicks once the element is shown, enabled and no longer covered (a panel sliding in, a
  // backdrop fading out). WebDriver's click is the judge of "covered": webdriverio's own
  // clickable check misreads icon buttons of a panel stacked over another.
  async function click(element) {
    await element.waitForDisplayed(WAIT);
    await element.waitForEnabled(WAIT);
    await markToasts();
    let last;
    await browser.waitUntil(
      async () => {
        try {
          await element.click();
          return true;
        } catch (e) {
          last = e;
          if (/intercepted|interactable/.test(String(e.message))) return false;
          throw e;
        }
      },
      { ...WAIT, interval: 100, timeoutMsg: `could not click ${element.selector}` },
    ).catch((e) => {
      throw new Error(`${e.message}: ${last?.message}`);
    });
  }

  // Clicks what the selector names, finding it anew on every try: a list that re-renders while
  // its results arrive can replace the element between finding it and clicking it.
  async function clickFresh(selector) {
    await markToasts();
    let last;
    await browser.waitUntil(
      async () => {
        try {
          const element = await browser.$(selector);
          if (!(await element.isDisplayed())) return false;
          await element.click();
          return true;
        } catch (e) {
          last = e;
          if (/stale|intercepted|interactable|no such element/i.test(String(e.message))) return false;
          throw e;
        }
      },
      { ...WAIT, interval: 100, timeoutMsg: `could not click ${selector}` },
    ).catch((e) => {
      throw new Error(`${e.message}: ${last?.message}`);
    });
  }

  return {
    button,
    clickFresh,
    panel,
    alertDialog,
    click,
    waitForText,

    async signInAsOwner() {
      const phone = await browser.$('input[type="tel"]');
      await phone.waitForEnabled(WAIT);
      await phone.setValue(OWNER_DIGITS);
      await click(await button('Giriş Yap'));
      await browser.$('h1=Doğrulama kodu').waitForDisplayed(WAIT);
      // The code field sits under the six drawn boxes; the sixth digit submits by itself.
      await browser.$('input[aria-label="Doğrulama kodu"]').addValue(CODE);
      await browser.$('button.account-btn').waitForDisplayed(WAIT);
    },

    async openServicesScreen() {
      await click(await browser.$('nav[aria-label="Ana menü"] button[aria-keyshortcuts="Alt+4"]'));
      await browser.$('//*[@role="tablist"][@aria-label="Servis durumu"]').waitForDisplayed(WAIT);
    },

    // Toasts last four seconds and replace each other, so one is awaited right after its action.
    async toast(text) {
      let seen = [];
      await browser.waitUntil(
        async () => {
          seen = (await toastLog()).slice(toastMark);
          const now = await textOf('.toast-line');
          return seen.some((t) => t.includes(text)) || now.includes(text);
        },
        { ...WAIT, timeoutMsg: `toast: never showed ${text}; shown since the last click: ${JSON.stringify(seen)}` },
      );
    },

    async rowTexts() {
      return browser.execute(() => [...document.querySelectorAll('table.svc-table tbody tr')].map((r) => r.innerText));
    },

    async openRow(...texts) {
      const match = texts.map((t) => `contains(., ${JSON.stringify(t)})`).join(' and ');
      // WebDriver clicks a cell, not the row: a row has no single point of its own.
      await click(await browser.$(`//table[contains(@class,'svc-table')]//tbody/tr[${match}]/td[1]`));
    },

    // Opens an item of the detail panel's "Diğer" menu.
    async moreAction(label) {
      await click(await button('Diğer'));
      await click(await browser.$(`//*[@role='menuitem'][starts-with(normalize-space(), ${JSON.stringify(label)})]`));
    },

    // Fills the start form for the vehicle found by `search`, with one entry photo; the caller
    // submits it. Answers the form panel's selector.
    async fillStartForm(search, plate, photo, reason) {
      await click(await button('Servis Başlat'));
      const form = panel('Servis Başlat');
      const vehicle = await browser.$(`${form}//input[@aria-label="Araç"]`);
      await vehicle.waitForDisplayed(WAIT);
      await vehicle.setValue(search);
      await click(await browser.$(`${form}//*[@role="option"][contains(., ${JSON.stringify(plate)})]`));
      // The button waits for the open-service check to pass.
      dialogs.next(photo);
      await click(await button('Fotoğraf Ekle', form));
      const name = photo.split('/').pop();
      await waitForText('.svc-tiles', new RegExp(`${name}[\\s\\S]*Seçildi`), 'the photo tile');
      await browser.$(`${form}//textarea`).setValue(reason);
      return form;
    },

    // Closes the form panel on top with Escape, the keyboard's way. (WebKitWebDriver reports a
    // click on the icon-only "Kapat" button as intercepted by the button's own drawing.)
    async closePanel(title) {
      await browser.$(panel(title)).waitForDisplayed(WAIT);
      await browser.keys('Escape');
      await browser.$(panel(title)).waitForExist({ ...WAIT, reverse: true });
    },

    // A button of the detail panel (its foot or its payment section), not of a form beside it.
    async panelAction(label) {
      await click(await browser.$(`//aside[.//div[contains(@class,'svc-panel')]]//button[not(@type='submit')][${xText(label)}]`));
    },

    // The submit button of the form panel with this title.
    async submitForm(title, label) {
      await click(await browser.$(`${panel(title)}//footer//button[@type='submit'][${xText(label)}]`));
    },

    async field(scope, label, tag = 'input') {
      // A label wrapping its control, or the shared field part's label tied to the control beside it.
      const el = await browser.$(
        `${scope}//label[.//span[contains(@class,'field-label')][${xText(label)}]]//${tag}` +
          ` | ${scope}//div[contains(@class,'field')][label[contains(@class,'field-label')][${xText(label)}]]//${tag}`,
      );
      await el.waitForDisplayed(WAIT);
      return el;
    },
  };
}

// Kuruş from a shown amount such as "1.234,56₺", or an input's "1234" or "1234,50".
export function kurus(text) {
  const m = text.match(/^(\d[\d.]*)(?:,(\d{2}))?₺?$/);
  assert.ok(m, `no amount in ${JSON.stringify(text)}`);
  return Number(m[1].replaceAll('.', '')) * 100 + Number(m[2] ?? 0);
}

// "1.234,56₺" from kuruş, as the program and the service print amounts.
export function money(cents) {
  const whole = Math.trunc(cents / 100)
    .toString()
    .replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  return `${whole},${String(cents % 100).padStart(2, '0')}₺`;
}
