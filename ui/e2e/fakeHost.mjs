// A scripted stand-in for the desktop host, injected before the page runs. It answers the
// commands the shell needs and records every call in window.__hostCalls.
export function fakeHostScript(options = {}) {
  const config = JSON.stringify(options);
  return `(() => {
    const options = ${config};
    const b64 = (o) => btoa(JSON.stringify(o)).replace(/\\+/g, '-').replace(/\\//g, '_').replace(/=+$/, '');
    const token = 'h.' + b64({ role: options.role ?? 'OWNER', shopId: 'shop-1', isMainOwner: true }) + '.sig';
    const me = {
      capabilities: { owner: true, shop: true },
      emailVerification: null,
      lastUsedMode: 'OWNER_MODE',
      membership: { formerStaffRole: null, id: 'm1', isMainOwner: true, permissions: [], quoteAccess: { delete: true, ownScope: false, serviceLink: true, share: true }, role: 'OWNER', status: 'ACTIVE' },
      ownerProfile: { firstName: 'Ayşe', lastName: 'Yıldırım', publicId: 'own-1' },
      shop: { brandColor: null, id: 'shop-1', logoPreviewUrl: null, logoSource: null, logoUrl: null, name: 'Kuzey Oto Servis', publicId: 'shop-1' },
      user: { email: 'ayse@example.com', emailVerified: true, fullName: 'Ayşe Yıldırım', id: 'user-1', phone: '+905320001101', phoneVerified: true },
    };
    const calls = (window.__hostCalls = []);
    const ok = (value) => ({ status: 200, body: JSON.stringify(value) });
    window.velmoraHost = {
      version: '0.3.0',
      async invoke(name, args) {
        calls.push({ name, args });
        await new Promise((r) => setTimeout(r, 5));
        switch (name) {
          case 'auth_refresh':
            return { accessToken: token, expiresIn: 900 };
          case 'auth_logout':
            return null;
          case 'app_api_env':
            return 'preview';
          case 'update_check':
            return { available: true, version: '0.4.0' };
          case 'api_get': {
            if (options.unauthorized) throw { kind: 'unauthorized', message: 'Kayıtlı oturum yok.' };
            if (args.path === '/api/auth/me') return ok(me);
            if (args.path === '/api/notifications') return ok({ account: [], maintenance: [] });
            if (args.path === '/api/shop/features') return ok({ partJobsEnabled: false });
            if (args.path === '/api/service-records') return ok({ items: [], pagination: { limit: 100, offset: 0, total: 0 } });
            return ok([]);
          }
          case 'api_write':
            return ok({ ...me, user: { ...me.user, fullName: args.body.firstName + ' ' + args.body.lastName } });
          default:
            throw 'unknown command ' + name;
        }
      },
    };
  })();`;
}
