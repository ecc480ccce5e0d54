import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useLayoutEffect, useState } from 'react';
import { composeWriteMessage } from '../../foundation/api/outcome';
import { problemOf } from '../../foundation/api/problem';
import { checkBody, parseAnswer } from '../../foundation/api/validate';
import { formatPhone } from '../../foundation/format/phone';
import { useShell } from '../../foundation/shell/ShellContext';
import { Field } from '../../foundation/ui/Field';
import { ProblemView } from '../../foundation/ui/ProblemView';
import { Spinner } from '../../foundation/ui/Spinner';
import { useToast } from '../../foundation/ui/Toasts';
import { z } from 'zod';
import { getSettings, shopSettingsSchema, type ShopSettings } from './api';
import { useSettingsClient } from './clients';
import { PlaceholderLines } from './PlaceholderLines';
import { settingsKeys } from './queries';
import { shopErrors, shopPatch, type ShopValues } from './settingsRules';

const LABEL = 'İşletme Bilgileri';
const patchSchema = z.object({ name: z.string().min(1).max(120).optional(), phone: z.string().regex(/^\+[1-9]\d{7,14}$/).nullable().optional() }).strict();
const phoneText = (p: string | null) => (p ? formatPhone(p) : '');

export function ShopPage() {
  const { get, write, scope } = useSettingsClient();
  const q = useQuery({ queryKey: settingsKeys.shop(scope), queryFn: () => getSettings(get) });
  return (
    <div className="page">
      <header className="page-head">
        <h2>{LABEL}</h2>
        <span className="muted">Müşterilerinizin teklif ve servis belgelerinde gördüğü bilgiler.</span>
      </header>
      {q.isPending && <PlaceholderLines />}
      {q.isError && <ProblemView problem={problemOf(q.error)} onRetry={() => void q.refetch()} />}
      {q.data && (write ? <ShopForm key={q.dataUpdatedAt} stored={q.data} /> : <ShopFacts s={q.data} />)}
      {q.data && (
        <section className="card">
          <h3 className="card-title">Konum ve logo</h3>
          <dl className="facts">
            <div>
              <dt>Konum</dt>
              <dd>{q.data.locationAddress ?? ([q.data.district, q.data.province].filter(Boolean).join(', ') || '—')}</dd>
            </div>
            <div>
              <dt>Logo</dt>
              <dd>{q.data.logoUrl || q.data.logoPreviewUrl ? 'Yüklü' : 'Yok'}</dd>
            </div>
          </dl>
          <p className="hint">Konum, adres ve logo Velmora Kavento mobil uygulamasından güncellenir; konum telefonun bulunduğu yerden alınır.</p>
        </section>
      )}
    </div>
  );
}

function ShopFacts({ s }: { s: ShopSettings }) {
  return (
    <section className="card">
      <dl className="facts">
        <div>
          <dt>İşletme adı</dt>
          <dd>{s.name || '—'}</dd>
        </div>
        <div>
          <dt>Telefon</dt>
          <dd>{s.phone ? formatPhone(s.phone) : '—'}</dd>
        </div>
      </dl>
    </section>
  );
}

function ShopForm({ stored }: { stored: ShopSettings }) {
  const { write, scope } = useSettingsClient();
  const client = useQueryClient();
  const toast = useToast();
  const { reportDirty } = useShell();
  const initial: ShopValues = { name: stored.name, phone: phoneText(stored.phone) };
  const [v, setV] = useState(initial);
  const [shown, setShown] = useState(false);
  const changed = v.name !== initial.name || v.phone !== initial.phone;
  useLayoutEffect(() => reportDirty(changed, changed ? `${LABEL} kaydedilmemiş değişiklikler var. Sayfadan çıkarsanız kaybolur.` : null), [changed, reportDirty]);
  useLayoutEffect(() => () => reportDirty(false), [reportDirty]);
  const save = useMutation({
    mutationFn: async (body: object) => parseAnswer(shopSettingsSchema, await write!('PATCH', '/api/shop/settings', checkBody(patchSchema, body))),
    onSuccess: (s) => {
      client.setQueryData(settingsKeys.shop(scope), s);
      toast('İşletme bilgileri kaydedildi.');
    },
  });
  const errors = shopErrors(v);
  const submit = (e: React.FormEvent) => {
    e.preventDefault();
    if (save.isPending) return;
    setShown(true);
    if (Object.keys(errors).length > 0) return;
    const body = shopPatch(stored, initial.phone, v);
    if (Object.keys(body).length === 0) return setV(initial);
    save.mutate(body);
  };
  return (
    <form className="card" onSubmit={submit} noValidate>
      {save.isError && (
        <div className="form-error" role="alert">
          <p>{`Kaydedilemedi. Yazdıklarınız duruyor. ${composeWriteMessage(problemOf(save.error))}`}</p>
        </div>
      )}
      <Field label="İşletme adı" error={shown ? errors.name : undefined}>
        {(c) => <input {...c} value={v.name} maxLength={120} disabled={save.isPending} onChange={(e) => setV((x) => ({ ...x, name: e.target.value }))} />}
      </Field>
      <Field label="Telefon" hint="İsteğe bağlı. Boş bırakılırsa kaldırılır." error={shown ? errors.phone : undefined}>
        {(c) => (
          <div className="input-affix">
            {!v.phone.trim().startsWith('+') && <span aria-hidden="true">+90</span>}
            <input {...c} type="tel" placeholder="216 000 11 00" maxLength={24} value={v.phone} disabled={save.isPending} onChange={(e) => setV((x) => ({ ...x, phone: e.target.value }))} />
          </div>
        )}
      </Field>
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
