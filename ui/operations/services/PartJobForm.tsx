import { useEffect, useState } from 'react';
import { problemOf, type Problem } from '../../foundation/api/problem';
import { useServices } from '../../foundation/app/services';
import { FormPanel } from '../../foundation/ui/FormPanel';
import { useShellDirty } from './useShellDirty';
import { ChosenValue } from './ChosenValue';
import { useCustomerList } from '../../records/customers/queries';
import { checkPartJob, CUSTOMER_READ_LIMIT, partJobFailureText, partJobResendText, partTypeSuggestions, senderChoices, type FeatureState, type PartJobErrors } from './partJobRules';
import { useRecentPartTypes, useShopFeatures } from './queries';
import { buildPartJobRequest, sendPartJobRequest, type PartJobAnswer, type PartJobRequest } from './writes';

const sentence = (detail: string): Problem => ({ kind: 'http', status: 409, message: detail, detail });

export function PartJobForm({ onOpened, onClose }: { onOpened: (answer: PartJobAnswer) => void; onClose: () => void }) {
  const { apiWrite } = useServices();
  const features = useShopFeatures();
  const [typed, setTyped] = useState('');
  const [search, setSearch] = useState('');
  const [sender, setSender] = useState<{ publicId: string; name: string } | null>(null);
  const [partType, setPartType] = useState('');
  const [name, setName] = useState('');
  const [phone, setPhone] = useState('');
  const [description, setDescription] = useState('');
  const [errors, setErrors] = useState<PartJobErrors>({});
  const [problem, setProblem] = useState<Problem | null>(null);
  const [pending, setPending] = useState(false);
  const [kept, setKept] = useState<PartJobRequest | null>(null);

  useEffect(() => {
    const t = setTimeout(() => setSearch(typed.trim()), 250);
    return () => clearTimeout(t);
  }, [typed]);
  const customers = useCustomerList({ customerType: 'CORPORATE', limit: CUSTOMER_READ_LIMIT, ...(search ? { search } : {}) });
  const recent = useRecentPartTypes();
  const choices = senderChoices(customers.data ?? [], search);
  const suggestions = partTypeSuggestions(recent.data ?? [], partType);

  const featureNow = async (): Promise<FeatureState> => {
    const r = await features.refetch();
    return r.isSuccess ? (r.data.partJobsEnabled ? 'on' : 'off') : 'unknown';
  };

  const send = async (request: PartJobRequest, resend: boolean) => {
    setPending(true);
    setProblem(null);
    try {
      onOpened(await sendPartJobRequest(apiWrite!, request));
    } catch (e) {
      const p = problemOf(e);
      if (p.kind === 'unauthorized') setProblem(p);
      else if (resend) setProblem(sentence(partJobResendText(p)));
      else {
        const failure = partJobFailureText(p, p.kind === 'http' && p.status === 404 ? await featureNow() : 'unknown');
        if (failure.unknown) setKept(request);
        setProblem(sentence(failure.text));
      }
    } finally {
      setPending(false);
    }
  };

  const submit = () => {
    if (pending || !apiWrite) return;
    if (kept) return void send(kept, true);
    const checked = checkPartJob({ customerPublicId: sender?.publicId ?? null, partType, broughtByName: name, phone, description });
    setErrors(checked.errors);
    if (Object.keys(checked.errors).length > 0) return;
    const request = buildPartJobRequest({
      customerPublicId: sender!.publicId,
      partType,
      broughtByName: name,
      ...(checked.phone ? { broughtByPhone: checked.phone } : {}),
      ...(description.trim() ? { description } : {}),
    });
    void send(request, false);
  };

  const dirty = sender !== null || partType !== '' || name !== '' || phone !== '' || description !== '';
  useShellDirty(dirty);
  return (
    <FormPanel
      title="Parça işi aç"
      subtitle="Araç olmadan, işletmenin gönderdiği parça için iş kaydı aç"
      submitLabel="Parça işini aç"
      pending={pending}
      dirty={dirty}
      problem={problem}
      onSubmit={submit}
      onClose={onClose}
    >
      {kept && (
        <div className="notice-band" role="status">
          <p>
            Parça işi isteği gönderildi ama yanıt alınamadı. Sonucu görmek için bu formdan yeniden gönderin: Parça işini aç, aynı isteği aynı bilgilerle bir kez daha gönderir; alanlar değiştirilemez. İş açıldıysa yeniden gönderim aynı işi getirir, ikinci bir iş açılmaz. İş, yanıt alındıktan sonra Servisler listesinde görünür.
          </p>
        </div>
      )}
      <fieldset className="form-fields" disabled={kept !== null}>
        <div className="field">
          <span className="field-label">Gönderen işletme</span>
          {sender ? (
            <ChosenValue label={sender.name} onChange={() => setSender(null)} />
          ) : (
            <>
              <input type="search" aria-label="Gönderen işletme" placeholder="İşletme adı, telefon ya da vergi no ile ara" value={typed} onChange={(e) => setTyped(e.target.value)} aria-invalid={errors.customer !== undefined} />
              <ul className="svc-results" role="listbox" aria-label="Kurumsal müşteriler">
                {choices.shown.map((c) => (
                  <li key={c.publicId}>
                    <button type="button" role="option" aria-selected={false} onClick={() => setSender({ publicId: c.publicId, name: c.displayName })}>
                      <span>{c.displayName}</span>
                      {c.taxIdentityNumber && <span className="svc-muted">{`Vergi no ${c.taxIdentityNumber}`}</span>}
                    </button>
                  </li>
                ))}
                {customers.isSuccess && choices.empty && <li className="svc-muted svc-results-empty">{choices.empty}</li>}
              </ul>
              {customers.isSuccess && choices.truncated && <span className="hint">{choices.truncated}</span>}
            </>
          )}
          <span className="hint">Yalnızca kurumsal müşteriler listelenir. İşletmeyi önce adıyla arayın; aramada da çıkmıyorsa Müşteriler ekranından kurumsal müşteri olarak ekleyin.</span>
          {errors.customer && <span className="field-error">{errors.customer}</span>}
        </div>
        <label className="field">
          <span className="field-label">Parça türü</span>
          <input list="svc-part-types" value={partType} placeholder="Örn. Şanzıman, turbo, enjektör" onChange={(e) => setPartType(e.target.value)} aria-invalid={errors.partType !== undefined} />
          <datalist id="svc-part-types">
            {suggestions.map((s) => (
              <option key={s} value={s} />
            ))}
          </datalist>
          <span className="hint">{suggestions.length > 0 ? 'Son kullanılan türlerden seçin ya da yenisini yazın.' : 'Öneri yok. Parça türünü yazın.'}</span>
          {errors.partType && <span className="field-error">{errors.partType}</span>}
        </label>
        <label className="field">
          <span className="field-label">Getiren kişi</span>
          <input value={name} maxLength={160} placeholder="Parçayı getiren kişinin adı" onChange={(e) => setName(e.target.value)} aria-invalid={errors.broughtByName !== undefined} />
          {errors.broughtByName && <span className="field-error">{errors.broughtByName}</span>}
        </label>
        <label className="field">
          <span className="field-label">Getiren telefonu (isteğe bağlı)</span>
          <span className={`input-affix ${errors.phone ? 'is-invalid' : ''}`}>
            {!phone.trim().startsWith('+') && <span>+90</span>}
            <input inputMode="tel" value={phone} maxLength={24} onChange={(e) => setPhone(e.target.value)} aria-invalid={errors.phone !== undefined} />
          </span>
          {errors.phone && <span className="field-error">{errors.phone}</span>}
        </label>
        <label className="field">
          <span className="field-label">Açıklama (isteğe bağlı)</span>
          <textarea className="svc-input" rows={3} value={description} placeholder="Parçanın şikâyeti veya yapılacak iş..." onChange={(e) => setDescription(e.target.value)} aria-invalid={errors.description !== undefined} />
          {errors.description && <span className="field-error">{errors.description}</span>}
        </label>
        <p className="hint">İşçilik, parça ve tutarlar iş açıldıktan sonra servis kaydından girilir.</p>
      </fieldset>
    </FormPanel>
  );
}
