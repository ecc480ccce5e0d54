import type { Blocker } from './blockers';

export function BlockerView({ blocker }: { blocker: Blocker }) {
  return (
    <div className="blocker" role="note">
      <p>{blocker.text}</p>
      {blocker.rows.length > 0 && (
        <ul>
          {blocker.rows.map((r, i) => (
            <li key={i}>{r}</li>
          ))}
        </ul>
      )}
      {blocker.tail && <p>{blocker.tail}</p>}
    </div>
  );
}
