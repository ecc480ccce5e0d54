// A resend of the same content must repeat its client request id (so the service answers with
// the record it already made), while changed content is a new attempt with a new id.
import { newRequestId } from '../../foundation/api/requestId';

const LIMIT = 20;

/** Keys sorted at every level, so two equal bodies give one text whatever order they were built in. */
export function canonicalText(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonicalText).join(',')}]`;
  if (value !== null && typeof value === 'object') {
    const obj = value as Record<string, unknown>;
    const keys = Object.keys(obj).filter((k) => obj[k] !== undefined).sort();
    return `{${keys.map((k) => `${JSON.stringify(k)}:${canonicalText(obj[k])}`).join(',')}}`;
  }
  return JSON.stringify(value);
}

export class RequestIdTable {
  private readonly entries = new Map<string, string>();

  constructor(private readonly make: () => string = () => newRequestId()) {}

  /** The id for a body without its id; a new body pushes out the oldest beyond twenty. */
  idFor(body: unknown): string {
    const key = canonicalText(body);
    const known = this.entries.get(key);
    if (known) return known;
    const id = this.make();
    this.entries.set(key, id);
    while (this.entries.size > LIMIT) this.entries.delete(this.entries.keys().next().value as string);
    return id;
  }

  /** A success forgets its body, so sending it again later is a new document. */
  forget(body: unknown): void {
    this.entries.delete(canonicalText(body));
  }

  get size(): number {
    return this.entries.size;
  }
}
