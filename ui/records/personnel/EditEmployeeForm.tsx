import { useId, useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { useWriteAction } from '../../foundation/app/useWriteAction';
import { formatPhone, toE164 } from '../../foundation/format/phone';
import { FormPanel } from '../../foundation/ui/FormPanel';
import type { ListedMember, Member } from './api';
import { usePersonnelClient } from './client';
import { PhoneInput } from './PhoneInput';
import { storedPhoneKey } from './rules';
import { collapse, fullNameOf, nameErrors, phoneError, splitFullName, type FieldErrors } from './validators';
import { updateMember } from './writes';

/** Who may change what: names only before the first verification, phones also by the owner. */
export function editRights(m: ListedMember, owner: boolean): { name: boolean; phone: boolean } {
  if (m.isCurrentUser || m.role === 'OWNER') return { name: false, phone: false };
  const neverVerified = m.status === 'INVITED' && m.phoneFirstVerifiedAt === null;
  return { name: neverVerified, phone: neverVerified || owner };
}

export function EditEmployeeForm({ member, owner, onSaved, onClose }: { member: ListedMember; owner: boolean; onSaved(m: Member, toast: string, verify: boolean | null): void; onClose(): void }) {
  const { write } = usePersonnelClient();
  const rights = editRights(member, owner);
  const initial = splitFullName(member.displayName);
  const [v, setV] = useState({ ...initial, phone: member.phone ? formatPhone(member.phone) : '' });
  const [errors, setErrors] = useState<FieldErrors>({});
  const phoneId = useId();
  const save = useWriteAction({ mutationFn: (body: { displayName?: string; phone?: string }) => updateMember(write!, member.membershipId, body) });

  const newPhone = toE164(v.phone);
  const phoneChanged = rights.phone && newPhone !== storedPhoneKey(member.phone) && v.phone !== (member.phone ? formatPhone(member.phone) : '');
  const nameChanged = rights.name && fullNameOf(v) !== collapse(member.displayName);
  const dirty = phoneChanged || nameChanged;

  const submit = () => {
    const e: FieldErrors = rights.name ? nameErrors(v) : {};
    if (phoneChanged) {
      const pe = phoneError(v.phone);
      if (pe) e.phone = pe;
    }
    setErrors(e);
    if (Object.keys(e).length > 0 || !dirty) return;
    const body = phoneChanged ? { phone: newPhone!, ...(nameChanged ? { displayName: fullNameOf(v) } : {}) } : { displayName: fullNameOf(v) };
    save.submit(body, {
      onSuccess: (a) => {
        if (!phoneChanged) onSaved(a.member, 'Çalışan güncellendi.', null);
        else onSaved(a.member, a.otpSent ? 'Çalışan güncellendi. Yeni numaraya doğrulama kodu gönderildi.' : 'Çalışan güncellendi. Kod gönderilemedi.', a.otpSent);
      },
    });
  };

  return (
    <FormPanel
      title="Çalışanı Düzenle"
      subtitle={`${member.displayName} · Personel`}
      submitLabel={phoneChanged ? 'Kaydet ve kod gönder' : 'Kaydet'}
      submitDisabled={!dirty || !write}
      pending={save.isPending}
      dirty={dirty}
      problem={save.error ? problemOf(save.error) : null}
      onSubmit={submit}
      onClose={onClose}
    >
      <div className="form-row">
        {(['firstName', 'lastName'] as const).map((k) => (
          <label key={k} className="field">
            <span className="field-label">{k === 'firstName' ? 'Ad' : 'Soyad'}</span>
            <input value={v[k]} maxLength={60} readOnly={!rights.name} onChange={(e) => setV((x) => ({ ...x, [k]: e.target.value }))} />
            {errors[k] && <span className="field-error">{errors[k]}</span>}
          </label>
        ))}
      </div>
      {!rights.name && <p className="hint">Telefonunu doğrulamış çalışanın adı ve soyadı değiştirilemez; çalışan kendi hesabından değiştirir.</p>}
      <div className="field">
        <label className="field-label" htmlFor={phoneId}>
          Telefon
        </label>
        <PhoneInput id={phoneId} value={v.phone} readOnly={!rights.phone} invalid={!!errors.phone} onChange={(phone) => setV((x) => ({ ...x, phone }))} />
        {errors.phone && <span className="field-error">{errors.phone}</span>}
        {!rights.phone && <span className="hint">Telefon değişikliği yeni bir SMS kodu gönderir; şimdilik mobil uygulamadan yapılır.</span>}
      </div>
      {phoneChanged && (
        <div className="notice-band notice-warn">
          <strong>Telefon değişirse:</strong>
          <p>çalışanın bütün oturumları kapanır, durumu “Doğrulanmadı” olur ve yeni numaraya doğrulama kodu (SMS) gider. Kod girilene kadar giriş yapamaz.</p>
        </div>
      )}
    </FormPanel>
  );
}
