import { problemOf } from '../../foundation/api/problem';

/** One card's failure with its own retry; the other cards keep working. */
export function CardFailure({ error, noun, onRetry }: { error: unknown; noun: string; onRetry: () => void }) {
  const p = problemOf(error);
  const title = p.kind === 'forbidden' ? 'Yetkiniz yok' : p.kind === 'unauthorized' ? 'Oturum kapandı' : `${noun} okunamadı`;
  const text = p.kind === 'offline' ? 'Bağlantı yok. İnternet bağlantınızı kontrol edin.' : p.message;
  return (
    <div className="home-failure" role="alert">
      <p>
        <strong>{title}</strong> {text}
      </p>
      <button type="button" className="btn btn-secondary btn-small" onClick={onRetry}>
        Yeniden dene
      </button>
    </div>
  );
}
