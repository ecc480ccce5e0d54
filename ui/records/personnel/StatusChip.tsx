export function StatusChip({ status }: { status: 'ACTIVE' | 'INVITED' | 'DISABLED' }) {
  if (status === 'INVITED') return <span className="chip chip-accent">Doğrulanmadı</span>;
  if (status === 'ACTIVE') return <span className="chip chip-good">Aktif</span>;
  return <span className="chip">Erişimi kapalı</span>;
}
