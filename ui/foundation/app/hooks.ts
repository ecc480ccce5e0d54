import { requireGet } from '../api/requireClient';
import { useQuery } from '@tanstack/react-query';
import { useSyncExternalStore } from 'react';
import { getMe, type Me } from '../api/me';
import { queryKey } from '../cache/keys';
import type { Session, SessionState } from '../session/gate';
import type { UpdateSnapshot } from '../shell/updateStore';
import { useServices } from './services';

export function useSessionState(): SessionState {
  const { gate } = useServices();
  return useSyncExternalStore(
    (l) => gate.subscribe(l),
    () => gate.state,
  );
}

export function useSession(): Session | null {
  const s = useSessionState();
  return s.status === 'signedIn' ? s.session : null;
}

export function useScope(): string {
  return useSession()?.shopId ?? 'shop';
}

export function useUpdateState(): UpdateSnapshot {
  const { updates } = useServices();
  return useSyncExternalStore(
    (l) => updates.subscribe(l),
    () => updates.snapshot,
  );
}

export const meKey = (scope: string) => queryKey('me', scope);

/** The signed-in user's record; in demo mode there is none. */
export function useMe() {
  const { apiGet } = useServices();
  const session = useSession();
  const scope = session?.shopId ?? 'shop';
  return useQuery<Me>({
    queryKey: meKey(scope),
    queryFn: () => getMe(requireGet(apiGet)),
    enabled: apiGet !== null && session !== null,
  });
}
