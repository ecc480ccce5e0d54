import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useId, useState, useSyncExternalStore } from 'react';
import { composeWriteMessage } from '../../foundation/api/outcome';
import { problemOf, type Problem } from '../../foundation/api/problem';
import { toE164 } from '../../foundation/format/phone';
import { FormPanel } from '../../foundation/ui/FormPanel';
import type { ListedMember, Member } from './api';
import { listMembers } from './api';
import { usePendingAdds, usePersonnelClient } from './client';
import type { AddValues, PendingAdd } from './pendingAdd';
import { judgeListCheck } from './pendingAdd';
import { PermissionList } from './PermissionList';
import { PhoneInput } from './PhoneInput';
import { personnelKeys, useRoleTemplate } from './queries';
import { applyOverrides } from './RoleTemplatePanel';
import { findByPhone, isOn, templateEntries, templateScope, templateSwitch, type Overrides } from './rules';
import { fullNameOf, nameErrors, phoneError, type FieldErrors } from './validators';
import { addMember } from './writes';

const EMPTY: AddValues = { firstName: '', lastName: '', phone: '' };
const STATUS_WORD = (m: ListedMember) => (m.status === 'INVITED' ? 'Doğrulanmadı' : 'Aktif');

const PENDING_TEXT: Record<PendingAdd['state'], [string, string]> = {
  pending: ['Önceki ekleme isteği henüz yanıtlanmadı.', 'Yanıt gelince liste okunur; ikinci bir SMS gitmemesi için bu sırada yeni ekleme gönderilmez.'],
  done: ['Önceki ekleme tamamlandı.', 'Liste okunuyor; çalışan bulunca Telefonu doğrula açılır.'],
  unknown: ['Sunucudan yanıt alınamadı.', 'Çalışan eklenmiş ve kod gönderilmiş olabilir. İkinci bir SMS gitmemesi için önce listeyi kontrol edin.'],
};

type Notice = { title: string; text: string; open?: ListedMember } | null;

export interface AddEmployeeFormProps {
  members: readonly ListedMember[];
  canConfigureTemplate: boolean;
  onAdded(member: Member, otpSent: boolean): void;
  onOpenMember(member: ListedMember, verify: boolean): void;
  onClose(): void;
}

export function AddEmployeeForm(p: AddEmployeeFormProps) {
  const { get, write, scope } = usePersonnelClient();
  const client = useQueryClient();
  const store = usePendingAdds();
  const record = useSyncExternalStore(
    (l) => store.subscribe(l),
    () => store.current,
  );
  const template = useRoleTemplate();
  const [values, setValues] = useState<AddValues>(record?.values ?? EMPTY);
  const [step, setStep] = useState<1 | 2>(1);
  const [overrides, setOverrides] = useState<Overrides>({});
  const [noTemplate, setNoTemplate] = useState(false);
  const [errors, setErrors] = useState<FieldErrors>({});
  const [notice, setNotice] = useState<Notice>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const [checking, setChecking] = useState(false);
  const [checkText, setCheckText] = useState<string | null>(null);
  const phoneId = useId();
  const phoneErrId = useId();
  const locked = record !== null;
  const dirty = values.firstName !== '' || values.lastName !== '' || values.phone !== '';

  const listedNotice = (m: ListedMember): Notice => ({
    title: 'Bu numara listede kayıtlı.',
    text: `${m.displayName} (${STATUS_WORD(m)}) bu numarayla ekli; yeniden eklenmez, ikinci bir SMS gitmez.`,
    open: m.status === 'INVITED' ? m : undefined,
  });

  const readList = async (): Promise<ListedMember[]> => {
    const list = await listMembers(get);
    client.setQueryData(personnelKeys.members(scope), list);
    return list;
  };

  const checkList = async () => {
    const r = store.current;
    if (!r || checking) return;
    setChecking(true);
    setCheckText(null);
    try {
      const list = await readList();
      const found = findByPhone(list, r.phone);
      const verdict = judgeListCheck(found !== null, r, Date.now());
      if (verdict === 'found') {
        store.clear();
        p.onOpenMember(found!, found!.status === 'INVITED');
      } else if (verdict === 'wait') {
        setCheckText('Henüz listede yok. Sunucu isteği hâlâ işliyor olabilir; yarım dakika sonra yeniden kontrol edin.');
      } else {
        store.clear();
        setCheckText('Bu numara listede yok; yeniden ekleyebilirsiniz.');
      }
    } catch (e) {
      setCheckText(composeWriteMessage(problemOf(e)));
    } finally {
      setChecking(false);
    }
  };

  // A finished add whose form was closed meanwhile: read the list and open the member.
  useEffect(() => {
    if (record?.state === 'done') void checkList();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [record?.state]);

  const describeFailure = (problem: Problem): string => {
    if (problem.kind === 'offline') return 'Bağlantı yok. Kayıt gönderilmedi; SMS gönderilmedi.';
    if (problem.code === 'RECENT_AUTH_REQUIRED')
      return 'Güvenlik için yeniden giriş gerekiyor: bu işlem için son 10 dakika içinde giriş yapmış olmalısınız. Yazdıklarınız bu pencerede duruyor; uygulamayı kapatmadan yeniden giriş yaptıktan sonra tekrar deneyin.';
    if (problem.code === 'ROLE_TEMPLATE_ALREADY_CONFIGURED')
      return problem.detail ?? 'Bu rolün yetkileri zaten tanımlandı. Yeni çalışan kayıtlı tanıma göre oluşturulur.';
    return `Çalışan eklenemedi. ${composeWriteMessage(problem)} Yazdıklarınız duruyor.`;
  };

  const submit = async () => {
    if (sending || locked || !write) return;
    setFailure(null);
    setNotice(null);
    setCheckText(null);
    const e = { ...nameErrors(values) };
    const pe = phoneError(values.phone);
    if (pe) e.phone = pe;
    setErrors(e);
    if (Object.keys(e).length > 0) return;
    const phone = toE164(values.phone)!;
    const listed = findByPhone(p.members, values.phone);
    if (listed) return setNotice(listedNotice(listed));

    const t = template.data;
    const needsTemplate = !noTemplate && (t ? !t.configured : true);
    if (step === 1 && needsTemplate) {
      if (template.isError || !t) return setFailure('Rol yetkileri yüklenemedi. Bağlantınızı kontrol edip yeniden deneyin.');
      if (!t.canConfigure || !p.canConfigureTemplate) return setFailure('Bu rolün yetkileri henüz tanımlanmadı. Tanımlamayı işletme sahibi yapabilir.');
      setStep(2);
      return;
    }

    setSending(true);
    try {
      let list: ListedMember[];
      try {
        list = await readList();
      } catch {
        setFailure('Çalışan listesi okunamadı; ikinci bir SMS gitmemesi için ekleme gönderilmedi. Bağlantınızı kontrol edip yeniden deneyin.');
        return;
      }
      const now = findByPhone(list, values.phone);
      if (now) return setNotice(listedNotice(now));
      if (!store.begin(values, phone, Date.now())) return;
      const body = { fullName: fullNameOf(values), phone, ...(step === 2 && t ? { roleTemplate: { entries: templateEntries(t.groups, overrides) } } : {}) };
      try {
        const answer = await addMember(write, body);
        store.succeeded();
        store.clear();
        p.onAdded(answer.member, answer.otpSent);
      } catch (err) {
        const problem = problemOf(err);
        store.failed(problem);
        if (problem.code === 'ROLE_TEMPLATE_ALREADY_CONFIGURED') {
          setStep(1);
          setNoTemplate(true);
        }
        if (problem.kind === 'http' && problem.detail && /telefon/i.test(problem.detail)) setErrors({ phone: problem.detail });
        else setFailure(describeFailure(problem));
      }
    } finally {
      setSending(false);
      void client.invalidateQueries({ queryKey: personnelKeys.members(scope) });
    }
  };

  const set = (k: keyof AddValues) => (v: string) => {
    setValues((x) => ({ ...x, [k]: v }));
    setNotice(null);
  };
  const t = template.data;
  const step2 = step === 2 && t;

  return (
    <FormPanel
      title="Çalışan Ekle"
      subtitle={step2 ? 'Adım 2 / 2 · Yetkiler' : 'Yeni çalışanın telefonuna doğrulama kodu gider.'}
      submitLabel={step2 ? 'Kaydet ve çalışanı ekle' : 'Çalışanı ekle'}
      submitDisabled={locked || !write}
      pending={sending}
      pendingLabel="Gönderiliyor…"
      dirty={dirty && !locked}
      problem={null}
      onSubmit={() => void submit()}
      onClose={p.onClose}
    >
      {record && (
        <div className="notice-band notice-warn" role="status">
          <strong>{PENDING_TEXT[record.state][0]}</strong>
          <p>{PENDING_TEXT[record.state][1]}</p>
          <button type="button" className="btn btn-secondary btn-small" disabled={checking} onClick={() => void checkList()}>
            {checking ? 'Liste okunuyor…' : 'Listeyi kontrol et'}
          </button>
        </div>
      )}
      {checkText && <p role="status">{checkText}</p>}
      {notice && (
        <div className="notice-band notice-warn" role="alert">
          <strong>{notice.title}</strong>
          <p>{notice.text}</p>
          {notice.open && (
            <button type="button" className="btn btn-secondary btn-small" onClick={() => p.onOpenMember(notice.open!, true)}>
              Çalışanı aç
            </button>
          )}
        </div>
      )}
      {failure && (
        <div className="form-error" role="alert">
          <p>{failure}</p>
        </div>
      )}
      {step2 ? (
        <>
          <p>
            <strong>Önce Personel rolünün yetkilerini belirleyin.</strong>
          </p>
          <p className="hint">{t.introduction ?? 'İlk çalışanı eklemeden önce bir kez yapılır; sonra Genel Yetkilendirme’den değiştirilir.'}</p>
          <button type="button" className="btn btn-ghost btn-small" onClick={() => setStep(1)}>
            Geri
          </button>
          <PermissionList
            groups={applyOverrides(t.groups, overrides)}
            disabled={sending}
            scopeVisible={(i) => i.scoped && (i.scopeChoices?.length ?? 0) > 0 && isOn(i)}
            onSwitch={(i, on) => setOverrides((o) => templateSwitch(o, t.groups.flatMap((g) => g.items).find((x) => x.permission === i.permission) ?? i, on))}
            onScope={(i, sc) => setOverrides((o) => templateScope(o, t.groups.flatMap((g) => g.items).find((x) => x.permission === i.permission) ?? i, sc))}
          />
        </>
      ) : (
        <>
          <div className="form-row">
            <label className="field">
              <span className="field-label">Ad</span>
              <input value={values.firstName} maxLength={60} readOnly={locked} aria-invalid={!!errors.firstName || undefined} onChange={(e) => set('firstName')(e.target.value)} />
              {errors.firstName && <span className="field-error">{errors.firstName}</span>}
            </label>
            <label className="field">
              <span className="field-label">Soyad</span>
              <input value={values.lastName} maxLength={60} readOnly={locked} aria-invalid={!!errors.lastName || undefined} onChange={(e) => set('lastName')(e.target.value)} />
              {errors.lastName && <span className="field-error">{errors.lastName}</span>}
            </label>
          </div>
          <div className="field">
            <label className="field-label" htmlFor={phoneId}>
              Telefon
            </label>
            <PhoneInput id={phoneId} value={values.phone} readOnly={locked} invalid={!!errors.phone} describedBy={phoneErrId} onChange={set('phone')} />
            {errors.phone ? (
              <span id={phoneErrId} className="field-error">
                {errors.phone}
              </span>
            ) : (
              <span id={phoneErrId} className="hint">
                Kod bu numaraya gider. Çalışan daha sonra bu numarayla giriş yapar.
              </span>
            )}
          </div>
          <div className="field">
            <span className="field-label">Rol</span>
            <span>Personel</span>
            <span className="hint">Personel, Genel Yetkilendirme’de tanımlı yetkilerle eklenir. Sahip eklemek mobil uygulamadan, ana sahip tarafından yapılır.</span>
          </div>
        </>
      )}
    </FormPanel>
  );
}

