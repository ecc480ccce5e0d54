export function PhoneInput({ id, value, onChange, readOnly, invalid, describedBy }: { id: string; value: string; onChange(v: string): void; readOnly?: boolean; invalid?: boolean; describedBy?: string }) {
  return (
    <div className="input-affix">
      {!value.trim().startsWith('+') && <span aria-hidden="true">+90</span>}
      <input
        id={id}
        type="tel"
        inputMode="tel"
        autoComplete="off"
        placeholder="532 000 11 01"
        maxLength={24}
        value={value}
        readOnly={readOnly}
        aria-invalid={invalid || undefined}
        aria-describedby={describedBy}
        className={invalid ? 'is-invalid' : ''}
        onChange={(e) => onChange(e.target.value)}
      />
    </div>
  );
}
