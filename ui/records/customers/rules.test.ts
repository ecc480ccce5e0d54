import { describe, expect, it } from 'vitest';
import {
  accountSummary,
  avatarInitials,
  customerBodyFields,
  DEFAULT_CUSTOMER_SORT,
  displayPhone,
  effectiveCustomerSort,
  EMPTY_CUSTOMER_FORM,
  formFromCustomer,
  formFromSearch,
  nextCustomerSort,
  nextUnpaidOffset,
  normalizePhone,
  platesCell,
  searchWouldFind,
  serverSortParams,
  sortCustomerRows,
  splitName,
  taxIdError,
  validateCustomerForm,
  type CustomerRow,
  type CustomerSort,
} from './rules';
import { createCustomerBodySchema } from './writes';

describe('phone numbers', () => {
  it.each([
    ['0532 000 11 01', '+905320001101'],
    ['5320001101', '+905320001101'],
    ['905320001101', '+905320001101'],
    ['+90 (532) 000-11.01', '+905320001101'],
    ['+4915112345678', '+4915112345678'],
    ['+0532000111', null],
    ['532000110', null],
    ['0032 000 11 01', null],
    ['05320001101x', null],
  ])('%s normalises to %s', (typed, expected) => {
    expect(normalizePhone(typed)).toBe(expected);
  });

  it('shows Turkish numbers with the leading 0 and others as stored', () => {
    expect(displayPhone('+905320001101')).toBe('0532 000 11 01');
    expect(displayPhone('+4915112345678')).toBe('+4915112345678');
    expect(displayPhone(null)).toBe('—');
  });
});

describe('tax identity numbers', () => {
  it.each([
    ['', 'VKN / TCKN zorunludur.'],
    ['123456789', 'VKN 10 hane, TCKN 11 hane olmalıdır.'],
    ['12345abcde', 'VKN 10 hane, TCKN 11 hane olmalıdır.'],
    ['1234567891', 'VKN / TCKN biçimi geçersiz.'],
    ['0123456789', null],
    ['1234567890', null],
    ['012-345 6789', null],
    ['10000000146', null],
    ['10000000147', 'VKN / TCKN biçimi geçersiz.'],
    ['01234567890', 'VKN / TCKN biçimi geçersiz.'],
  ])('%s → %s', (typed, message) => {
    expect(taxIdError(typed)).toBe(message);
  });
});

describe('customer form', () => {
  const person = { ...EMPTY_CUSTOMER_FORM, firstName: 'Ayşe', lastName: 'Yıldırım', phone: '0532 000 11 01' };

  it('reports each missing or broken field with its own sentence', () => {
    expect(validateCustomerForm(EMPTY_CUSTOMER_FORM)).toEqual({ firstName: 'Ad zorunludur.', lastName: 'Soyad zorunludur.', phone: 'Telefon numarası zorunludur.' });
    expect(validateCustomerForm({ ...person, phone: '123' })).toEqual({ phone: 'Geçerli bir telefon numarası girin.' });
    expect(validateCustomerForm({ ...EMPTY_CUSTOMER_FORM, kind: 'CORPORATE', phone: '5320001101' })).toEqual({
      institutionName: 'Kurum adı zorunludur.',
      taxId: 'VKN / TCKN zorunludur.',
    });
    expect(validateCustomerForm({ ...person, note: 'x'.repeat(20_001) })).toEqual({ note: 'Not en fazla 20.000 karakter olabilir.' });
  });

  it('allows a full name of 121 characters and reports 122 on the last name', () => {
    const first = 'A'.repeat(60);
    expect(validateCustomerForm({ ...person, firstName: first, lastName: 'B'.repeat(60) })).toEqual({});
    expect(validateCustomerForm({ ...person, firstName: first, lastName: 'B'.repeat(61) })).toEqual({ lastName: 'Ad soyad en fazla 121 karakter olabilir.' });
  });

  it('builds bodies the create description accepts, note only when written on create and always on update', () => {
    const create = { ...customerBodyFields({ ...person, firstName: '  Ayşe  Nur ', note: '  ' }, 'create'), clientRequestId: 'dsc-0f8fad5b-d9cb-469f-a165-70867728950e' };
    expect(create).toEqual({ customerType: 'INDIVIDUAL', fullName: 'Ayşe Nur Yıldırım', phone: '+905320001101', clientRequestId: create.clientRequestId });
    expect(createCustomerBodySchema.safeParse(create).success).toBe(true);
    expect(customerBodyFields(person, 'update')).toHaveProperty('note', '');
    const corporate = customerBodyFields({ ...person, kind: 'CORPORATE', institutionName: ' Kuzey  Lojistik ', taxId: '012 345 6789' }, 'create');
    expect(corporate).toEqual({ customerType: 'CORPORATE', institutionName: 'Kuzey Lojistik', taxIdentityNumber: '0123456789', phone: '+905320001101' });
  });

  it('splits names into first and last and fills the form from a search text', () => {
    expect(splitName('Ayşe')).toEqual({ firstName: 'Ayşe', lastName: '' });
    expect(splitName(' Ali  Rıza   Yılmaz ')).toEqual({ firstName: 'Ali Rıza', lastName: 'Yılmaz' });
    expect(formFromSearch('(0532) 000-11 01').phone).toBe('(0532) 000-11 01');
    expect(formFromSearch('Ayşe Yıldırım')).toMatchObject({ firstName: 'Ayşe', lastName: 'Yıldırım', phone: '' });
    expect(formFromCustomer({ customerType: 'INDIVIDUAL', displayName: 'Ali Rıza Yılmaz', fullName: 'Ali Rıza Yılmaz', institutionName: null, phone: '+905320001101', note: null })).toMatchObject({
      firstName: 'Ali Rıza',
      lastName: 'Yılmaz',
      phone: '532 000 11 01',
    });
  });

  it('uses Turkish capitals for initials', () => {
    expect(avatarInitials('ilgaz ışık turizm')).toBe('İI');
  });
});

describe('the table', () => {
  const row = (id: string, lastServiceAt: string | null, pendingCents: number | null): CustomerRow => ({
    id,
    name: id,
    kind: 'INDIVIDUAL',
    phone: null,
    plates: [],
    vehicleCount: 0,
    lastServiceAt,
    pendingCents,
    note: null,
    deletedAt: null,
  });

  it('cycles name between its directions and other columns back to the default', () => {
    let s: CustomerSort = DEFAULT_CUSTOMER_SORT;
    s = nextCustomerSort(s, 'name');
    expect(s).toEqual({ column: 'name', dir: 'desc' });
    expect(nextCustomerSort(s, 'name')).toEqual({ column: 'name', dir: 'asc' });
    s = nextCustomerSort(s, 'vehicles');
    expect(serverSortParams(s)).toEqual({ sortBy: 'vehicleCount', sortOrder: 'asc' });
    s = nextCustomerSort(nextCustomerSort(s, 'vehicles'), 'vehicles');
    expect(s).toEqual(DEFAULT_CUSTOMER_SORT);
    expect(serverSortParams({ column: 'pending', dir: 'asc' })).toEqual({});
    expect(serverSortParams({ column: 'phone', dir: 'desc' })).toEqual({ sortBy: 'phone', sortOrder: 'desc' });
  });

  it('sorts locally only a complete active list, stably, with empty values last', () => {
    const rows = [row('a', null, 5), row('b', '2026-01-02T00:00:00Z', null), row('c', '2026-03-01T00:00:00Z', 5), row('d', '2025-01-01T00:00:00Z', 9)];
    expect(sortCustomerRows(rows, { column: 'lastService', dir: 'desc' }).map((r) => r.id)).toEqual(['c', 'b', 'd', 'a']);
    expect(sortCustomerRows(rows, { column: 'pending', dir: 'asc' }).map((r) => r.id)).toEqual(['a', 'c', 'd', 'b']);
    const pending: CustomerSort = { column: 'pending', dir: 'asc' };
    expect(effectiveCustomerSort(pending, 99, false)).toBe(pending);
    expect(effectiveCustomerSort(pending, 100, false)).toEqual(DEFAULT_CUSTOMER_SORT);
    expect(effectiveCustomerSort(pending, 3, true)).toEqual(DEFAULT_CUSTOMER_SORT);
  });

  it('shows two plates and a count of the rest', () => {
    const f = (p: string) => p.toLowerCase();
    expect(platesCell(['A', 'B', 'C', 'D'], false, f)).toBe('a, b +2');
    expect(platesCell([], false, f)).toBe('Araç yok');
    expect(platesCell(['A'], true, f)).toBe('Arşivde');
  });

  it('knows whether the search would find a new customer', () => {
    expect(searchWouldFind('', 'x', null)).toBe(true);
    expect(searchWouldFind('IŞIK', 'Ayşe Işık', null)).toBe(true);
    expect(searchWouldFind('0532 000', 'Ayşe', '+905320001101')).toBe(true);
    expect(searchWouldFind('Mehmet', 'Ayşe', '+905320001101')).toBe(false);
  });
});

describe('account summary', () => {
  it('bills completed live services and takes what remains from the unpaid rows', () => {
    const s = accountSummary(
      {
        items: [
          { status: 'COMPLETED', totalPriceCents: 10_000, paidAmountCents: 4_000 },
          { status: 'COMPLETED', totalPriceCents: 5_000, paidAmountCents: 0, deletedAt: '2026-01-01T00:00:00Z' },
          { status: 'IN_PROGRESS', totalPriceCents: 7_000, paidAmountCents: 0 },
        ],
        total: 120,
      },
      { remaining: [6_000, 1], total: 2 },
    );
    expect(s).toEqual({ billedCents: 10_000, paidCents: 4_000, remainingCents: 6_001, openCount: 2, servicesCut: true, unpaidCut: false });
  });

  it('pages the unpaid rows until an empty page, the total or ten pages', () => {
    expect(nextUnpaidOffset([])).toBe(0);
    expect(nextUnpaidOffset([{ count: 100, total: 250 }])).toBe(100);
    expect(nextUnpaidOffset([{ count: 100, total: 250 }, { count: 100, total: 250 }, { count: 50, total: 250 }])).toBeNull();
    expect(nextUnpaidOffset([{ count: 100, total: 5000 }, { count: 0, total: 5000 }])).toBeNull();
    expect(nextUnpaidOffset(Array.from({ length: 10 }, () => ({ count: 100, total: 5000 })))).toBeNull();
  });
});
