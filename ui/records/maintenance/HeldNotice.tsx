/** Shown while a write's outcome is unknown and only the same request may be sent again. */
export function HeldNotice({ title, text }: { title: string; text?: string }) {
  return (
    <div className="notice-band" role="status">
      <p>
        <strong>{title}</strong> {text ?? 'Aynı bilgilerle yeniden kaydedebilirsiniz. Değiştirmek için formu kapatıp yeniden açın.'}
      </p>
    </div>
  );
}
