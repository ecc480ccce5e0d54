export interface HostBridge {
  readonly version: string;
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    velmoraHost?: HostBridge;
  }
}

function isBridge(value: unknown): value is HostBridge {
  return (
    typeof value === 'object' &&
    value !== null &&
    typeof (value as { invoke?: unknown }).invoke === 'function'
  );
}

/** Looks once for the host; its absence is what puts the whole UI in demo mode. */
export function findHostBridge(scope: { velmoraHost?: unknown } = window): HostBridge | null {
  const candidate = scope.velmoraHost;
  return isBridge(candidate) ? candidate : null;
}

export type RunMode = 'api' | 'demo';

export function modeOf(bridge: HostBridge | null): RunMode {
  return bridge ? 'api' : 'demo';
}

export const FALLBACK_VERSION = '0.3.0';

export function hostVersion(bridge: HostBridge | null): string {
  const v = bridge?.version;
  return typeof v === 'string' && v.trim() !== '' ? v : FALLBACK_VERSION;
}
