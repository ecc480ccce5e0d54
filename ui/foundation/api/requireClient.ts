import { fail } from './problem';
import type { ApiGet } from './request';

// Screens never call these in demo mode; if one does, it fails loudly instead of pretending.
export function requireGet(get: ApiGet | null): ApiGet {
  if (!get) fail({ kind: 'http', status: null, message: 'Okuma istemcisi yok.' });
  return get;
}
