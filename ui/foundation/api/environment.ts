import type { HostBridge } from '../bridge/bridge';

export type ApiEnvironment = 'production' | 'preview' | 'unknown';

/** Asked once at start; anything unexpected simply shows nothing. */
export async function readApiEnvironment(bridge: HostBridge | null): Promise<ApiEnvironment> {
  if (!bridge) return 'unknown';
  try {
    const answer = await bridge.invoke('app_api_env', {});
    return answer === 'production' || answer === 'preview' ? answer : 'unknown';
  } catch {
    return 'unknown';
  }
}
