import { Spinner } from '../../foundation/ui/Spinner';

export function ServiceListFooter(p: { loaded: number; total: number; allLoaded: boolean; hasMore: boolean; fetching: boolean; onMore: () => void }) {
  if (p.loaded === 0) return null;
  return (
    <div className="svc-foot">
      {p.allLoaded ? (
        <span>{`${p.loaded} servis`}</span>
      ) : (
        <span>{`${p.loaded} / ${p.total} servis yüklendi. Arama bütün kayıtlarda yapılır; sıralama yalnız yüklenenlerde.`}</span>
      )}
      {!p.allLoaded && p.hasMore && (
        <button type="button" className="btn btn-secondary btn-small" onClick={p.onMore} disabled={p.fetching}>
          {p.fetching && <Spinner />}
          {p.fetching ? 'Yükleniyor…' : 'Daha fazla göster'}
        </button>
      )}
    </div>
  );
}
