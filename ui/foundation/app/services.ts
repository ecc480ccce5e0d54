import type { QueryClient } from '@tanstack/react-query';
import { createContext, useContext } from 'react';
import { createDocumentClient, type DocumentClient } from '../api/documents';
import { readApiEnvironment, type ApiEnvironment } from '../api/environment';
import { createFileClient, type FileClient } from '../api/files';
import { createImportClient, type ImportClient } from '../api/imports';
import { browserOnline, createApiGet, createApiWrite, type ApiGet, type ApiWrite } from '../api/request';
import { createUpdateClient } from '../api/updates';
import { createLineVatRule } from '../api/vatRule';
import { hostVersion, modeOf, type HostBridge, type RunMode } from '../bridge/bridge';
import { clearSessionCache, createQueryClient } from '../cache/queryClient';
import { composeDemoApi, type DemoApi, type DemoRoutes } from '../demo/demoApi';
import { SessionGate } from '../session/gate';
import { demoRuntime, deviceRuntime } from '../session/runtime';
import { UpdateStore } from '../shell/updateStore';

/** Everything the application root owns; every client is null in demo mode. */
export interface AppServices {
  mode: RunMode;
  version: string;
  apiGet: ApiGet | null;
  apiWrite: ApiWrite | null;
  files: FileClient | null;
  documents: DocumentClient | null;
  imports: ImportClient | null;
  /** The sample workshop's in-memory answers, composed from every feature's demo routes; what screens read outside the program. */
  demo: DemoApi;
  /** Whether stock cards carry their own VAT rule; asked once for the whole program. */
  lineVatRule: () => Promise<boolean>;
  updates: UpdateStore;
  environment: Promise<ApiEnvironment>;
  gate: SessionGate;
  queryClient: QueryClient;
  /** Per-session memories (beyond the cache) register their reset here. */
  onSessionClear(reset: () => void): () => void;
}

export function createServices(bridge: HostBridge | null, demoRoutes: readonly DemoRoutes[] = []): AppServices {
  const mode = modeOf(bridge);
  const version = hostVersion(bridge);
  const resets = new Set<() => void>();
  let gate: SessionGate | null = null;
  const queryClient = createQueryClient({ onUnauthorized: () => void gate?.expireSession() });
  const clearSession = () => {
    void clearSessionCache(queryClient);
    for (const reset of resets) reset();
  };
  const apiGet = bridge ? createApiGet(bridge, browserOnline) : null;
  gate = new SessionGate(bridge ? deviceRuntime(bridge) : demoRuntime(), { clearSession });
  return {
    mode,
    version,
    apiGet,
    apiWrite: bridge ? createApiWrite(bridge, browserOnline) : null,
    files: bridge ? createFileClient(bridge, browserOnline) : null,
    documents: bridge ? createDocumentClient(bridge, browserOnline) : null,
    imports: bridge ? createImportClient(bridge, browserOnline) : null,
    demo: composeDemoApi(demoRoutes),
    lineVatRule: apiGet ? createLineVatRule(apiGet) : async () => false,
    updates: new UpdateStore(bridge ? createUpdateClient(bridge, version) : null, version),
    environment: readApiEnvironment(bridge),
    gate,
    queryClient,
    onSessionClear(reset) {
      resets.add(reset);
      return () => resets.delete(reset);
    },
  };
}

export const ServicesContext = createContext<AppServices | null>(null);

export function useServices(): AppServices {
  const s = useContext(ServicesContext);
  if (!s) throw new Error('services missing');
  return s;
}

/** Outside the program no screen may reach a network, not even by accident. */
export function blockDemoNetwork(scope: typeof globalThis): void {
  const refuse = () => Promise.reject(new TypeError('Demo modu ağ isteği göndermez.'));
  Object.defineProperty(scope, 'fetch', { value: refuse, configurable: true, writable: true });
}
