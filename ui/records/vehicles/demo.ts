// The sample workshop's vehicles, shown outside the program. Every value is invented.

export interface DemoVehicle {
  publicId: string;
  plate: string;
  brand: string;
  model: string;
  year: number;
  customerId: string;
}

export const DEMO_VEHICLES: readonly DemoVehicle[] = [
  { publicId: 'demo-veh-1', plate: '34ABC123', brand: 'Renault', model: 'Clio', year: 2019, customerId: 'demo-cus-1' },
  { publicId: 'demo-veh-2', plate: '06KL4521', brand: 'Fiat', model: 'Egea', year: 2021, customerId: 'demo-cus-2' },
  { publicId: 'demo-veh-3', plate: '34SL908', brand: 'Ford', model: 'Transit', year: 2018, customerId: 'demo-cus-3' },
  { publicId: 'demo-veh-4', plate: '35ZC77', brand: 'Toyota', model: 'Corolla', year: 2020, customerId: 'demo-cus-4' },
  { publicId: 'demo-veh-5', plate: '16EG2045', brand: 'Volkswagen', model: 'Passat', year: 2017, customerId: 'demo-cus-5' },
  { publicId: 'demo-veh-6', plate: '34TUR61', brand: 'Mercedes-Benz', model: 'Sprinter', year: 2022, customerId: 'demo-cus-6' },
];

export function demoVehicle(id: string): DemoVehicle | undefined {
  return DEMO_VEHICLES.find((v) => v.publicId === id);
}
