import { problemOf } from '../../foundation/api/problem';

/** The standard finance problem view: a noun, what went wrong and "Yeniden dene". */
export function FinanceProblem({ noun, error, onRetry }: { noun: string; error: unknown; onRetry: () => void }) {
  const p = problemOf(error);
  const title = p.kind === 'forbidden' ? 'Yetkiniz yok' : p.kind === 'unauthorized' ? 'Oturum kapandı' : `${noun} yüklenemedi`;
  const text = p.kind === 'offline' || p.kind === 'network' ? 'Bağlantınızı kontrol edip yeniden deneyin.' : p.message;
  return (
    <div className="state-block" role="alert">
      <h3>{title}</h3>
      <p>{text}</p>
      <button type="button" className="btn btn-secondary" onClick={onRetry}>
        Yeniden dene
      </button>
    </div>
  );
}
