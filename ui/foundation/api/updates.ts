import type { HostBridge } from '../bridge/bridge';
import { isRecord } from './problem';

export const UPDATE_MESSAGES = {
  offline: 'Güncelleme sunucusuna ulaşılamadı. İnternet bağlantınızı kontrol edip tekrar deneyin.',
  notFound: 'Güncelleme bilgisi sunucuda bulunamadı. Biraz sonra tekrar deneyin.',
  badAnswer: 'Güncelleme sunucusunun yanıtı beklenen biçimde değil. Biraz sonra tekrar deneyin.',
  badSignature: 'Güncelleme dosyasının imzası doğrulanamadı. Kurulum yapılmadı.',
  insecure: 'Güncelleme adresi güvenli değil. Kurulum yapılmadı.',
  unsupported: 'Güncelleme yalnızca kurulu masaüstü uygulamasında yapılır.',
  busy: 'Güncelleme işlemi zaten sürüyor.',
  failed: 'Güncelleme tamamlanamadı. Biraz sonra tekrar deneyin.',
} as const;
export type UpdateCode = keyof typeof UPDATE_MESSAGES;

export class UpdateProblem extends Error {
  readonly code: UpdateCode;
  constructor(code: UpdateCode, options?: { cause?: unknown }) {
    super(UPDATE_MESSAGES[code], options);
    this.name = 'UpdateProblem';
    this.code = code;
  }
}

function codeOf(e: unknown): UpdateCode {
  const code = isRecord(e) ? e.code : undefined;
  return typeof code === 'string' && Object.hasOwn(UPDATE_MESSAGES, code) ? (code as UpdateCode) : 'failed';
}

const VERSION = /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:[-+][A-Za-z0-9.+-]+)?$/;

export function isReleaseVersion(v: unknown): v is string {
  return typeof v === 'string' && v.length <= 64 && VERSION.test(v);
}

export interface UpdateClient {
  readonly currentVersion: string;
  /** The newer version, or null when up to date. */
  check(): Promise<string | null>;
  install(): Promise<void>;
}

export function createUpdateClient(bridge: HostBridge, currentVersion: string): UpdateClient {
  const run = async (name: string) => {
    try {
      return await bridge.invoke(name, {});
    } catch (e) {
      throw new UpdateProblem(codeOf(e), { cause: e });
    }
  };
  return {
    currentVersion,
    async check() {
      const answer = await run('update_check');
      if (!isRecord(answer) || typeof answer.available !== 'boolean') throw new UpdateProblem('badAnswer');
      if (answer.version !== null && typeof answer.version !== 'string') throw new UpdateProblem('badAnswer');
      if (!answer.available) return null;
      if (!isReleaseVersion(answer.version)) throw new UpdateProblem('badAnswer');
      return answer.version;
    },
    async install() {
      await run('update_install');
    },
  };
}
