import { describe, expect, it, vi } from 'vitest';
import { hasPermission, meSchema, type Membership } from './me';
import { createLineVatRule } from './vatRule';

const membership = (over: Partial<Membership> = {}): Membership => ({
  formerStaffRole: null,
  id: 'm1',
  isMainOwner: false,
  permissions: ['CUSTOMER_LIST_ALL'],
  quoteAccess: { delete: false, ownScope: true, serviceLink: false, share: false },
  role: 'MECHANIC',
  status: 'ACTIVE',
  ...over,
});

describe('signed-in user record', () => {
  const me = {
    capabilities: { owner: false, shop: true },
    emailVerification: null,
    lastUsedMode: null,
    membership: { ...membership(), role: 'MANAGER', formerStaffRole: 'ADVISOR' },
    ownerProfile: null,
    shop: null,
    user: { email: null, emailVerified: false, fullName: 'Can Er', id: 'u1', phone: null, phoneVerified: true },
  };

  it('folds manager and advisor into mechanic and forgets the former role', () => {
    const parsed = meSchema.parse(me);
    expect(parsed.membership).toMatchObject({ role: 'MECHANIC', formerStaffRole: null });
  });

  it.each([
    ['an unknown key', { ...me, refreshToken: 'r' }],
    ['an unknown role', { ...me, membership: { ...me.membership, role: 'ADMIN' } }],
    ['a verification that is not required', { ...me, emailVerification: { deliveryEmailMasked: null, message: 'm', required: false, resendAvailableInSeconds: 0 } }],
  ])('refuses %s', (_n, value) => expect(meSchema.safeParse(value).success).toBe(false));
});

describe('permissions', () => {
  it.each([
    ['holds the word', membership(), 'CUSTOMER_LIST_ALL', {}, true],
    ['lacks the word', membership(), 'STOCK_MANAGE', {}, false],
    ['empty status counts as active', membership({ status: '' }), 'CUSTOMER_LIST_ALL', {}, true],
    ['empty status refused when strict', membership({ status: '' }), 'CUSTOMER_LIST_ALL', { strictStatus: true }, false],
    ['disabled member', membership({ status: 'DISABLED' }), 'CUSTOMER_LIST_ALL', {}, false],
    ['owner in place of the word', membership({ role: 'OWNER', permissions: [] }), 'STOCK_MANAGE', { ownerSuffices: true }, true],
    ['malformed word', membership({ permissions: ['bad word'] }), 'bad word', {}, false],
  ] as const)('%s', (_n, m, word, options, allowed) => expect(hasPermission(m, word, options)).toBe(allowed));

  it('refuses without a membership', () => expect(hasPermission(null, 'CUSTOMER_LIST_ALL')).toBe(false));
});

describe('line VAT rule', () => {
  it('asks once for all callers and reads anything odd as no', async () => {
    const get = vi.fn(async () => ({ cardVatRuleEnabled: true }));
    const rule = createLineVatRule(get);
    expect(await Promise.all([rule(), rule(), rule()])).toEqual([true, true, true]);
    expect(get).toHaveBeenCalledOnce();
    expect(await createLineVatRule(async () => ({ cardVatRuleEnabled: 'yes' }))()).toBe(false);
    expect(await createLineVatRule(async () => Promise.reject(new Error('x')))()).toBe(false);
  });
});
