// The sample workshop's customers, shown outside the program. Every value is invented.

export interface DemoCustomer {
  publicId: string;
  name: string;
  phone: string | null;
  kind: 'INDIVIDUAL' | 'CORPORATE';
}

export const DEMO_CUSTOMERS: readonly DemoCustomer[] = [
  { publicId: 'demo-cus-1', name: 'Ayşe Yıldırım', phone: '+905320001101', kind: 'INDIVIDUAL' },
  { publicId: 'demo-cus-2', name: 'Mehmet Öztürk', phone: '+905330002202', kind: 'INDIVIDUAL' },
  { publicId: 'demo-cus-3', name: 'Şahin Lojistik A.Ş.', phone: '+902160003303', kind: 'CORPORATE' },
  { publicId: 'demo-cus-4', name: 'Zeynep Çelik', phone: '+905420004404', kind: 'INDIVIDUAL' },
  { publicId: 'demo-cus-5', name: 'İbrahim Güneş', phone: '+905050005505', kind: 'INDIVIDUAL' },
  { publicId: 'demo-cus-6', name: 'Ilgaz Turizm Ltd. Şti.', phone: null, kind: 'CORPORATE' },
];

export function demoCustomer(id: string): DemoCustomer | undefined {
  return DEMO_CUSTOMERS.find((c) => c.publicId === id);
}
