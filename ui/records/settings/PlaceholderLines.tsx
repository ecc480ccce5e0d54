export function PlaceholderLines() {
  return (
    <div className="card" role="status" aria-busy="true" aria-label="Yükleniyor">
      <p className="placeholder-line" />
      <p className="placeholder-line" />
      <p className="placeholder-line" />
    </div>
  );
}
