import { DASH } from './display';

/** Label and value pairs of a card; an empty value shows the dash. */
export function Facts({ rows }: { rows: [string, string][] }) {
  return (
    <dl className="stk-facts">
      {rows.map(([k, v]) => (
        <div key={k}>
          <dt>{k}</dt>
          <dd>{v || DASH}</dd>
        </div>
      ))}
    </dl>
  );
}
