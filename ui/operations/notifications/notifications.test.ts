import { describe, expect, it } from 'vitest';
import type { Notification } from './api';
import { iconClass, targetOf, timeText, withLocative } from './rules';

const at = (iso: string) => Date.parse(iso);
const note = (over: Partial<Notification>): Notification => ({ body: '', category: 'ACCOUNT', id: 'n1', link: null, occurredAt: null, severity: 'INFO', timeLabel: null, title: 'T', ...over });

describe('row time', () => {
  // Istanbul is UTC+3: 10:03 there is 07:03Z.
  const now = at('2026-03-10T07:03:00.000Z');
  it.each([
    ['09:58 read at 10:03', '2026-03-10T06:58:00.000Z', '5 dk önce'],
    ['thirty seconds ago', '2026-03-10T07:02:30.000Z', 'Şimdi'],
    ['two minutes ahead', '2026-03-10T07:05:00.000Z', 'Şimdi'],
    ['ten minutes ahead shows its date', '2026-03-10T07:13:00.000Z', '10 Mar 2026'],
    ['early this morning', '2026-03-10T03:00:00.000Z', '4 saat önce'],
    ['yesterday at 23:10', '2026-03-09T20:10:00.000Z', 'Dün 23:10'],
    ['last week', '2026-03-02T09:00:00.000Z', '2 Mar 2026'],
    ['unreadable', 'dün', ''],
  ])('%s', (_n, occurredAt, text) => expect(timeText({ occurredAt, timeLabel: null }, now)).toBe(text));

  it('the server label wins', () => expect(timeText({ occurredAt: '2026-03-10T07:00:00.000Z', timeLabel: 'Az önce' }, now)).toBe('Az önce'));
});

describe('locative of the time', () => {
  it.each([
    ['14:30', "14:30'daki"],
    ['14:05', "14:05'teki"],
    ['14:00', "14:00'teki"],
    ['10:20', "10:20'deki"],
    ['10:00', "10:00'daki"],
    ['09:41', "09:41'deki"],
    ['20:00', "20:00'deki"],
    ['08:16', "08:16'daki"],
    ['11:50', "11:50'deki"],
    ['11:40', "11:40'taki"],
  ])('%s → %s', (hhmm, text) => expect(withLocative(hhmm)).toBe(text));
});

describe('targets and icons', () => {
  it.each([
    [note({ link: { kind: 'SHOP_REMINDERS', publicId: ' bkm-1 ' } }), { screen: 'maintenance', label: 'Bakım', periodId: 'bkm-1' }, 'maintenance'],
    [note({ link: { kind: 'SHOP_REMINDERS', publicId: '  ' } }), { screen: 'maintenance', label: 'Bakım', periodId: null }, 'maintenance'],
    [note({ link: { kind: 'SHOP_PERSONNEL' }, id: 'invitation-accepted:1' }), { screen: 'personnel', label: 'Personel', periodId: null }, 'accepted'],
    [note({ link: { kind: 'SHOP_PERSONNEL' } }), { screen: 'personnel', label: 'Personel', periodId: null }, 'invite'],
    [note({ link: { kind: 'SHOP_DATA_IMPORT' }, id: 'data-import-imported:7' }), { screen: 'settings', label: 'Veri aktarımı', periodId: null }, 'imported'],
    [note({ link: { kind: 'SHOP_DATA_IMPORT' } }), { screen: 'settings', label: 'Veri aktarımı', periodId: null }, 'import'],
    [note({ link: { kind: 'ACCOUNT_SECURITY' } }), null, 'lock'],
    [note({ link: { kind: 'OWNER_OFFER', publicId: 'q1' } }), null, 'bell'],
    [note({ category: 'MAINTENANCE' }), null, 'maintenance'],
  ])('%#', (n, target, icon) => {
    expect(targetOf(n)).toEqual(target);
    expect(iconClass(n)).toBe(icon);
  });
});
