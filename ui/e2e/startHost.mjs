// A scripted host for the service start: one vehicle, one photo, and a start whose first
// answer is lost on the way back.
export function startHostScript() {
  return `(() => {
    const b64 = (o) => btoa(JSON.stringify(o)).replace(/\\+/g, '-').replace(/\\//g, '_').replace(/=+$/, '');
    const token = 'h.' + b64({ role: 'OWNER', shopId: 'shop-1', isMainOwner: true }) + '.sig';
    const permissions = ['SERVICE_CREATE', 'SERVICE_EDIT', 'SERVICE_CANCEL', 'SERVICE_DELETE', 'FINANCIAL_SUMMARY_VIEW'];
    const me = {
      capabilities: { owner: true, shop: true },
      emailVerification: null,
      lastUsedMode: 'OWNER_MODE',
      membership: { formerStaffRole: null, id: 'm1', isMainOwner: true, permissions, quoteAccess: { delete: true, ownScope: false, serviceLink: true, share: true }, role: 'OWNER', status: 'ACTIVE' },
      ownerProfile: { firstName: 'Ayşe', lastName: 'Yıldırım', publicId: 'own-1' },
      shop: { brandColor: null, id: 'shop-1', logoPreviewUrl: null, logoSource: null, logoUrl: null, name: 'Kuzey Oto Servis', publicId: 'shop-1' },
      user: { email: null, emailVerified: false, fullName: 'Ayşe Yıldırım', id: 'user-1', phone: '+905320001101', phoneVerified: true },
    };
    const vehicle = { publicId: 'veh-1', plateNumber: '34ABC123', brand: 'Renault', model: 'Clio', currentKm: 84250, customer: { publicId: 'cus-1', fullName: 'Ayşe Yıldırım', phone: '+905320001101' } };
    const calls = (window.__hostCalls = []);
    let starts = 0;
    const ok = (value) => ({ status: 200, body: JSON.stringify(value) });
    window.velmoraHost = {
      version: '0.3.0',
      async invoke(name, args) {
        calls.push({ name, args });
        await new Promise((r) => setTimeout(r, 5));
        switch (name) {
          case 'auth_refresh': return { accessToken: token, expiresIn: 900 };
          case 'app_api_env': return 'preview';
          case 'update_check': return { available: false };
          case 'file_pick': return { token: 'a'.repeat(32), name: 'on-tampon.jpg', size: 2400000, kind: 'jpeg' };
          case 'file_upload':
            return { id: 'att-1', kind: 'BEFORE_SERVICE', fileName: 'on-tampon.jpg', mimeType: 'image/jpeg', sizeBytes: 2400000, createdAt: 't', updatedAt: 't', serviceRecordId: null, vehicleId: 'veh-1' };
          case 'file_discard': return null;
          case 'api_get': {
            if (args.path === '/api/auth/me') return ok(me);
            if (args.path === '/api/notifications') return ok({ account: [], maintenance: [] });
            if (args.path === '/api/shop/features') return ok({ partJobsEnabled: false });
            if (args.path === '/api/service-records') return ok({ items: [], pagination: { limit: 100, offset: 0, total: 0 } });
            if (args.path === '/api/vehicles') return ok([vehicle]);
            return ok([]);
          }
          case 'api_write':
            if (args.path === '/api/service-records/start') {
              starts += 1;
              if (starts === 1) throw { kind: 'network', message: 'Ağ isteği tamamlanamadı' };
              return ok({ publicId: 'srv-new', status: 'IN_PROGRESS', vehiclePublicId: 'veh-1' });
            }
            throw { kind: 'http', status: 404, message: 'Yok' };
          default:
            throw 'unknown command ' + name;
        }
      },
    };
  })();`;
}
