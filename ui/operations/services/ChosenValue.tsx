/** A picked record in a form; "Değiştir" goes back to the search when the form still allows it. */
export function ChosenValue({ label, onChange }: { label: string; onChange: (() => void) | null }) {
  return (
    <div className="svc-chosen">
      <span>{label}</span>
      {onChange && (
        <button type="button" className="link-btn" onClick={onChange}>
          Değiştir
        </button>
      )}
    </div>
  );
}
