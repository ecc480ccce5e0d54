import type { DemoRoutes } from '../../foundation/demo/demoApi';

// The sample shop as the settings pages show it outside the program. Every value is invented.
const SHOP = {
  name: 'Kuzey Oto Servis',
  phone: '+902122850011',
  province: 'İstanbul',
  district: 'Sarıyer',
  locationAddress: 'Maslak Mah. Sanayi Sok. No:14 Sarıyer/İstanbul',
  locationUpdatedAt: '2025-03-01T09:00:00.000Z',
  latitude: null,
  longitude: null,
  localityReadOnly: true,
  establishedOn: '2012-04-02',
  brandColor: null,
  logoUrl: null,
  logoPreviewUrl: null,
  logoSource: null,
};

const RULES = { costEntryRequired: false, defaultProfitPercent: 15, requiredFields: { bodyType: false, fuel: true, transmission: false, variant: false, year: true } };

const IMPORTS = [
  {
    publicId: 'imp_demo1',
    status: 'IN_REVIEW',
    createdAt: '2025-11-20T08:30:00.000Z',
    updatedAt: '2025-11-20T10:00:00.000Z',
    fileCount: 2,
    sourceSystemName: 'Eski program',
    customerNote: null,
    scope: { entities: ['CUSTOMERS', 'VEHICLES', 'SERVICE_HISTORY'], message: null, version: 1 },
  },
];
const FILES = [
  { publicId: 'imf_demo1', originalFilename: 'musteriler.xlsx', mimeType: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', sizeBytes: 48_128, checksumSha256: null, createdAt: '2025-11-20T08:30:00.000Z' },
  { publicId: 'imf_demo2', originalFilename: 'servisler.csv', mimeType: 'text/csv', sizeBytes: 1_536, checksumSha256: null, createdAt: '2025-11-20T08:30:00.000Z' },
];

export const settingsDemo: DemoRoutes = {
  get(path) {
    if (path === '/api/shop/settings') return SHOP;
    if (path === '/api/shop/business-rules') return RULES;
    if (path === '/api/shop-data-import') return { items: IMPORTS };
    if (path === '/api/shop-data-import/imp_demo1') return { ...IMPORTS[0], files: FILES };
    return undefined;
  },
};
