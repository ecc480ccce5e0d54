import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useLayoutEffect, useState } from 'react';
import { composeWriteMessage } from '../../foundation/api/outcome';
import { problemOf } from '../../foundation/api/problem';
import { parseAnswer } from '../../foundation/api/validate';
import { useShell } from '../../foundation/shell/ShellContext';
import { ProblemView } from '../../foundation/ui/ProblemView';
import { Spinner } from '../../foundation/ui/Spinner';
import { useToast } from '../../foundation/ui/Toasts';
import { businessRulesSchema, getBusinessRules } from './api';
import { useSettingsClient } from './clients';
import { PlaceholderLines } from './PlaceholderLines';
import { settingsKeys } from './queries';
import { percentError, REQUIRED_FIELDS, rulesPatch, type BusinessRules, type RulesValues } from './settingsRules';

const LABEL = 'İşletme kuralları';

export function RulesPage() {
  const { get, write, scope } = useSettingsClient();
  const q = useQuery({ queryKey: settingsKeys.rules(scope), queryFn: () => getBusinessRules(get) });
  return (
    <div className="page">
      <header className="page-head">
        <h2>{LABEL}</h2>
        {write && <span className="muted">Yalnızca işletme sahibi değiştirebilir.</span>}
      </header>
      {q.isPending && <PlaceholderLines />}
      {q.isError && <ProblemView problem={problemOf(q.error)} onRetry={() => void q.refetch()} />}
      {q.data && (write ? <RulesForm key={q.dataUpdatedAt} stored={q.data} /> : <RulesFacts r={q.data} />)}
    </div>
  );
}

function RulesFacts({ r }: { r: BusinessRules }) {
  return (
    <section className="card">
      <dl className="facts">
        {REQUIRED_FIELDS.map(([k, label]) => (
          <div key={k}>
            <dt>{label}</dt>
            <dd>{r.requiredFields[k] ? 'Zorunlu' : 'İsteğe bağlı'}</dd>
          </div>
        ))}
        <div>
          <dt>Maliyet girişi zorunlu</dt>
          <dd>{r.costEntryRequired ? 'Açık' : 'Kapalı'}</dd>
        </div>
        <div>
          <dt>Alış girilmeyen kalemlerde kâr yüzdesi</dt>
          <dd>{r.defaultProfitPercent === undefined ? '—' : `%${r.defaultProfitPercent}`}</dd>
        </div>
      </dl>
    </section>
  );
}

function RulesForm({ stored }: { stored: BusinessRules }) {
  const { write, scope } = useSettingsClient();
  const client = useQueryClient();
  const toast = useToast();
  const { reportDirty } = useShell();
  const initial: RulesValues = { costEntryRequired: stored.costEntryRequired, percent: stored.defaultProfitPercent === undefined ? '' : String(stored.defaultProfitPercent), requiredFields: { ...stored.requiredFields } };
  const [v, setV] = useState(initial);
  const [shown, setShown] = useState(false);
  const patch = rulesPatch(stored, v);
  const changed = Object.keys(patch).length > 0 || v.percent !== initial.percent;
  useLayoutEffect(() => reportDirty(changed, changed ? `${LABEL} kaydedilmemiş değişiklikler var. Sayfadan çıkarsanız kaybolur.` : null), [changed, reportDirty]);
  useLayoutEffect(() => () => reportDirty(false), [reportDirty]);
  const save = useMutation({
    mutationFn: async (body: object) => parseAnswer(businessRulesSchema, await write!('PATCH', '/api/shop/business-rules', body as Record<string, unknown>)),
    onSuccess: (r) => {
      client.setQueryData(settingsKeys.rules(scope), r);
      toast('İşletme kuralları kaydedildi.');
    },
  });
  const err = percentError(v.percent, stored.defaultProfitPercent);
  const submit = (e: React.FormEvent) => {
    e.preventDefault();
    setShown(true);
    if (save.isPending || err || !changed) return;
    if (Object.keys(patch).length === 0) return setV(initial);
    save.mutate(patch);
  };
  const sw = (checked: boolean, onChange: (b: boolean) => void, label: string) => (
    <label className="switch-field">
      <input type="checkbox" role="switch" checked={checked} disabled={save.isPending} onChange={(e) => onChange(e.target.checked)} />
      <span>{label}</span>
    </label>
  );
  return (
    <form onSubmit={submit} noValidate>
      {save.isError && (
        <div className="form-error" role="alert">
          <p>{`Kaydedilemedi. Yazdıklarınız duruyor. ${composeWriteMessage(problemOf(save.error))}`}</p>
        </div>
      )}
      <section className="card">
        <h3 className="card-title">Zorunlu alanlar</h3>
        <p className="hint">Araç kaydı ve servis girişinde hangi alanların doldurulması gerektiğini seçin. Plaka, marka, seri, kilometre ve şasi bu listede yer almaz; onlar hep zorunludur.</p>
        {REQUIRED_FIELDS.map(([k, label]) => (
          <div key={k}>{sw(v.requiredFields[k], (b) => setV((x) => ({ ...x, requiredFields: { ...x.requiredFields, [k]: b } })), label)}</div>
        ))}
      </section>
      <section className="card">
        <h3 className="card-title">Maliyet</h3>
        {sw(v.costEntryRequired, (b) => setV((x) => ({ ...x, costEntryRequired: b })), 'Maliyet girişi zorunlu')}
        <p className="hint">Açıkken, alış fiyatı veya maliyeti girilmemiş kalem bulunan servis tamamlanamaz. Kalem eklemek ve kaydetmek serbesttir.</p>
        <label className="field">
          <span className="field-label">Alış girilmeyen kalemlerde kâr yüzdesi</span>
          <span className="input-affix">
            <span aria-hidden="true">%</span>
            <input inputMode="numeric" maxLength={3} value={v.percent} disabled={save.isPending} aria-invalid={(shown && !!err) || undefined} onChange={(e) => setV((x) => ({ ...x, percent: e.target.value.replace(/\D/g, '').slice(0, 3) }))} />
          </span>
          {shown && err ? <span className="field-error">{err}</span> : null}
          <span className="hint">Alış fiyatı girilmeyen kalemlerde satışın bu kadarı kâr sayılır. 0 ile 100 arasında bir tam sayı girin. Değişiklik yeni açılan servislere uygulanır; mevcut kayıtlar değişmez.</span>
        </label>
      </section>
      <div className="form-actions">
        {changed && (
          <button type="button" className="btn btn-ghost" disabled={save.isPending} onClick={() => setV(initial)}>
            Vazgeç
          </button>
        )}
        <button type="submit" className="btn btn-primary" disabled={save.isPending || !changed}>
          {save.isPending && <Spinner />}
          {save.isPending ? 'Kaydediliyor…' : 'Kaydet'}
        </button>
      </div>
    </form>
  );
}
