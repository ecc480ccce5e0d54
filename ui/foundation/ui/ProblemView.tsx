import type { Problem } from '../api/problem';
import { Icon } from './Icon';

/** The standard view of a list or panel that could not load. */
export function ProblemView({ problem, onRetry }: { problem: Problem; onRetry?: () => void }) {
  let title = 'Yüklenemedi';
  let text = problem.message;
  let retry = true;
  if (problem.kind === 'offline') {
    title = 'Çevrimdışı';
    text = 'Bağlantı yok. Bağlantınızı kontrol edin.';
    retry = false;
  } else if (problem.kind === 'forbidden') {
    title = 'Yetkiniz yok';
    retry = false;
  } else if (problem.kind === 'unauthorized') {
    title = 'Oturum kapandı';
    retry = false;
  } else if (problem.kind === 'network') {
    title = 'Ağ hatası';
  }
  return (
    <div className="state-block" role="alert">
      <Icon name={problem.kind === 'offline' || problem.kind === 'network' ? 'wifiOff' : 'alert'} size={28} />
      <h3>{title}</h3>
      <p>{text}</p>
      {retry && onRetry && (
        <button type="button" className="btn btn-secondary" onClick={onRetry}>
          Yeniden dene
        </button>
      )}
    </div>
  );
}
