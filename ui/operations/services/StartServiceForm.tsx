import { useEffect, useRef, useState } from 'react';
import type { HeldFile } from '../../foundation/api/files';
import { problemOf, type Problem } from '../../foundation/api/problem';
import { requireGet } from '../../foundation/api/requireClient';
import { useServices } from '../../foundation/app/services';
import { formatPlate } from '../../foundation/format/plate';
import { FormPanel } from '../../foundation/ui/FormPanel';
import { useShellDirty } from './useShellDirty';
import { useFormRequests } from './useFormRequests';
import { Icon } from '../../foundation/ui/Icon';
import { ChosenValue } from './ChosenValue';
import { Spinner } from '../../foundation/ui/Spinner';
import { useVehicleList } from '../../records/vehicles/queries';
import { getVehicle, vehicleOwnerName, type Vehicle } from '../../records/vehicles/api';
import { useRecordClients } from '../../records/customers/clients';
import { listActiveServicesForVehicle } from './api';
import { useActiveServices } from './queries';
import { checkStartFields, phaseLabel, resendStart, runStart, stepLines, type StartErrors, type StartPhase, type Tile } from './startFlow';
import { parseKm } from './validators';
import { sendStartRequest, type StartAnswer, type StartRequest } from './writes';

const MAX_PHOTOS = 10;
const SEARCH_DELAY_MS = 250;
const LEAVE_TEXT = 'Seçtiğiniz araç, kilometre ve fotoğraflar kaydedilmedi. Formu kapatırsanız silinir.';

const sentence = (detail: string): Problem => ({ kind: 'http', status: 409, message: detail, detail });
const vehicleLabel = (v: Vehicle) => `${formatPlate(v.plateNumber)} · ${`${v.brand} ${v.model}`.trim()}`;
const sizeText = (bytes: number) => `${(bytes / 1_048_576).toLocaleString('tr-TR', { maximumFractionDigits: 1 })} MB`;

export interface StartLink {
  period?: { publicId: string; label: string };
  quote?: { publicId: string; label: string };
}

export interface StartServiceFormProps {
  /** Fixed when the form was opened for a vehicle. */
  vehicle?: Vehicle | null;
  /** The maintenance period or approved quote the form was opened from; the service is tied to it. */
  link?: StartLink;
  onStarted: (answer: StartAnswer, vehicle: Vehicle) => void;
  onOpenService: (publicId: string) => void;
  onClose: () => void;
}

export function StartServiceForm(p: StartServiceFormProps) {
  const { apiGet, apiWrite, files } = useServices();
  const requests = useFormRequests();
  // A vehicle added from here comes back as the form's choice.
  const { get: vehicleReads } = useRecordClients();
  const [vehicle, setVehicle] = useState<Vehicle | null>(p.vehicle ?? null);
  const [typed, setTyped] = useState('');
  const [search, setSearch] = useState('');
  const [km, setKm] = useState(p.vehicle?.currentKm != null ? String(p.vehicle.currentKm) : '');
  const [reason, setReason] = useState('');
  const [tiles, setTiles] = useState<Tile[]>([]);
  const [picking, setPicking] = useState(false);
  const [pickError, setPickError] = useState<string | null>(null);
  const [errors, setErrors] = useState<StartErrors>({});
  const [tried, setTried] = useState(false);
  const [problem, setProblem] = useState<Problem | null>(null);
  const [phase, setPhase] = useState<StartPhase | null>(null);
  const [kept, setKept] = useState<StartRequest | null>(null);
  const closed = useRef(false);
  const held = useRef<Tile[]>([]);
  held.current = tiles;

  useEffect(() => {
    const t = setTimeout(() => setSearch(typed.trim()), SEARCH_DELAY_MS);
    return () => clearTimeout(t);
  }, [typed]);
  const results = useVehicleList({ search: search || undefined, limit: 8 });
  const active = useActiveServices(vehicle?.publicId ?? null);
  const openService = active.data?.[0] ?? null;
  const checkPassed = active.isSuccess && active.data.length === 0;

  // Files the host still holds for this form are let go when it closes.
  useEffect(
    () => () => {
      closed.current = true;
      for (const t of held.current) void files?.discardFile(t.file.token).catch(() => undefined);
    },
    [files],
  );

  const discard = (t: Tile) => void files?.discardFile(t.file.token).catch(() => undefined);
  const removeTile = (key: string) => {
    const t = tiles.find((x) => x.key === key);
    if (t) discard(t);
    setTiles((all) => all.filter((x) => x.key !== key));
  };
  const chooseVehicle = (v: Vehicle | null) => {
    setVehicle(v);
    setKm(v?.currentKm != null ? String(v.currentKm) : '');
    setTyped('');
  };

  const pick = async () => {
    if (!files || !vehicle || !checkPassed || tiles.length >= MAX_PHOTOS || picking) return;
    setPicking(true);
    setPickError(null);
    try {
      const file: HeldFile | null = await files.pickFile('entryPhoto', vehicle.publicId);
      if (file && !closed.current) setTiles((all) => [...all, { key: file.token, file, attachmentId: null, uploading: false }]);
    } catch (e) {
      const pr = problemOf(e);
      setPickError(pr.kind === 'offline' ? 'Bağlantı yok. Fotoğraf seçilemedi.' : pr.message || 'Fotoğraf seçilemedi.');
    } finally {
      setPicking(false);
    }
  };

  const running = phase !== null;
  const locked = kept !== null;
  const deps = {
    checkActive: (id: string) => listActiveServicesForVehicle(requireGet(apiGet), id),
    upload: (token: string) => files!.uploadFile(token),
    send: (r: StartRequest) => sendStartRequest(apiWrite!, r),
    closed: () => closed.current,
  };

  const finish = async (run: () => Promise<Awaited<ReturnType<typeof runStart>>>) => {
    setProblem(null);
    try {
      const outcome = await run();
      if (closed.current) return;
      if (outcome.kind === 'started') {
        setTiles([]);
        p.onStarted(outcome.answer, vehicle!);
      } else if (outcome.kind === 'unknown') {
        setKept(outcome.request);
        setProblem(sentence(outcome.message));
      } else {
        setProblem(sentence(outcome.message));
        if (outcome.recheck) void active.refetch();
      }
    } catch (e) {
      setProblem(problemOf(e));
    } finally {
      setPhase(null);
    }
  };

  const submit = () => {
    if (running || !apiWrite || !files) return;
    if (kept) {
      setPhase({ step: 'start' });
      void finish(() => resendStart(kept, deps));
      return;
    }
    setTried(true);
    const found = checkStartFields({ vehicle: vehicle !== null, km, reason, photos: tiles.length }, parseKm);
    setErrors(found);
    if (Object.keys(found).length > 0) {
      setTimeout(() => document.querySelector<HTMLElement>('.start-form [aria-invalid="true"]')?.focus(), 0);
      return;
    }
    const description = reason.trim();
    void finish(() =>
      runStart(
        {
          vehiclePublicId: vehicle!.publicId,
          currentKm: parseKm(km)!,
          ...(description ? { description } : {}),
          ...(p.link?.period ? { maintenancePeriodPublicId: p.link.period.publicId } : {}),
          ...(p.link?.quote ? { quotePublicId: p.link.quote.publicId } : {}),
        },
        tiles,
        deps,
        setTiles,
        setPhase,
      ),
    );
  };

  const shown = tried ? errors : {};
  const dirty = vehicle !== null && !p.vehicle ? true : tiles.length > 0 || reason !== '' || typed !== '';
  useShellDirty(dirty, LEAVE_TEXT);

  return (
    <FormPanel
      title="Servis Başlat"
      subtitle="Araç için yeni servis kaydı açın."
      submitLabel="Servisi Başlat"
      pendingLabel={phaseLabel(phase)}
      pending={running}
      submitDisabled={!locked && (vehicle !== null && !checkPassed)}
      dirty={dirty}
      leaveText={LEAVE_TEXT}
      problem={problem}
      onSubmit={submit}
      onClose={p.onClose}
    >
      <div className="start-form">
        {locked && (
          <div className="notice-band svc-lock" role="status">
            <p>
              <strong>İstek gönderildi ama yanıt alınamadı.</strong>{' '}
              {openService
                ? 'Önceki deneme bu servisi başlatmış olabilir. Servise gidip bakın ya da aynı isteği yeniden gönderin.'
                : 'Servis başlatma isteği gönderildi ama yanıt alınamadı. Servisi Başlat, aynı isteği aynı bilgilerle bir kez daha gönderir; alanlar ve fotoğraflar değiştirilemez. Servis, Servisler listesinde görünüyorsa başlatılmıştır.'}
            </p>
            <button type="button" className="btn btn-secondary btn-small" onClick={() => void active.refetch()}>
              Listede denetle
            </button>
          </div>
        )}
        <fieldset className="form-fields" disabled={locked}>
          <div className="field">
            <span className="field-label">Araç</span>
            {vehicle ? (
              <ChosenValue label={vehicleLabel(vehicle)} onChange={!p.vehicle && tiles.length === 0 ? () => chooseVehicle(null) : null} />
            ) : (
              <>
                <input
                  type="search"
                  placeholder="Plaka ile ara"
                  value={typed}
                  onChange={(e) => setTyped(e.target.value)}
                  aria-invalid={shown.vehicle !== undefined}
                  aria-label="Araç"
                />
                {search && (
                  <ul className="svc-results" role="listbox" aria-label="Araçlar">
                    {(results.data ?? []).slice(0, 8).map((v) => (
                      <li key={v.publicId}>
                        <button type="button" role="option" aria-selected={false} onClick={() => chooseVehicle(v)}>
                          <span>{vehicleLabel(v)}</span>
                          <span className="svc-muted">{vehicleOwnerName(v) ?? 'Müşteri atanmadı'}</span>
                        </button>
                      </li>
                    ))}
                    {results.isSuccess && results.data.length === 0 && <li className="svc-muted svc-results-empty">Araç bulunamadı.</li>}
                    {results.isError && <li className="svc-muted svc-results-empty">Araçlar okunamadı.</li>}
                  </ul>
                )}
                {/* Under the search, found or not: the vehicle form of the vehicles screen, with the typed plate. */}
                <button type="button" className="svc-add-row" onClick={() => requests.addVehicle(typed, (v) => void getVehicle(vehicleReads, v.publicId).then(chooseVehicle).catch(() => undefined))}>
                  <Icon name="plus" size={14} />
                  <span>Araç Ekle</span>
                </button>
              </>
            )}
            {tiles.length > 0 && !p.vehicle && <span className="hint">Aracı değiştirmek için önce fotoğrafları kaldırın.</span>}
            {!vehicle && <span className="hint">Araç listede yoksa aramanın altındaki “Araç Ekle” ile ekleyin.</span>}
            {shown.vehicle && <span className="field-error">{shown.vehicle}</span>}
          </div>
          {vehicle && active.isPending && (
            <p className="hint" role="status">
              <Spinner /> Açık servisler kontrol ediliyor…
            </p>
          )}
          {vehicle && active.isError && (
            <div className="form-error" role="alert">
              <p>Aracın açık servisleri okunamadı. Servisi başlatmak için yeniden deneyin.</p>
              <button type="button" className="btn btn-secondary btn-small" onClick={() => void active.refetch()}>
                Yeniden dene
              </button>
            </div>
          )}
          {vehicle && openService && !locked && (
            <div className="form-error" role="alert">
              <p>
                <strong>Bu araç için açık servis var</strong>
                <br />
                {`${formatPlate(vehicle.plateNumber)} için açık servis var${
                  openService.serviceType || openService.serviceNumber
                    ? `: ${[openService.serviceType, openService.serviceNumber && `(${openService.serviceNumber})`].filter(Boolean).join(' ')}`
                    : ''
                }. Yeni servis başlatılamaz; mevcut servise devam edin.`}
              </p>
              <div className="svc-row-actions">
                <button type="button" className="btn btn-primary btn-small" onClick={() => p.onOpenService(openService.publicId)}>
                  Servise Devam Et
                </button>
                {!p.vehicle && (
                  <button type="button" className="btn btn-secondary btn-small" onClick={() => chooseVehicle(null)}>
                    Başka Araç Seç
                  </button>
                )}
              </div>
            </div>
          )}
          {p.link?.period && (
            <div className="field">
              <span className="field-label">Bakım</span>
              <span>{`Bu servis bakıma bağlanır: ${p.link.period.label}`}</span>
            </div>
          )}
          {p.link?.quote && (
            <div className="field">
              <span className="field-label">Teklif</span>
              <span>{`Servis bu tekliften başlar: ${p.link.quote.label}`}</span>
            </div>
          )}
          <div className="field">
            <span className="field-label">Müşteri</span>
            <span>{vehicle ? (vehicleOwnerName(vehicle) ?? 'Müşteri atanmadı') : '—'}</span>
          </div>
          <label className="field">
            <span className="field-label">Giriş Kilometresi</span>
            <span className={`input-affix ${shown.km ? 'is-invalid' : ''}`}>
              <input inputMode="numeric" value={km} maxLength={9} onChange={(e) => setKm(e.target.value)} aria-invalid={shown.km !== undefined} />
              <span>km</span>
            </span>
            {vehicle?.currentKm != null && <span className="hint">{`Araçta kayıtlı: ${vehicle.currentKm.toLocaleString('tr-TR')} km. Bundan düşük olamaz.`}</span>}
            {shown.km && <span className="field-error">{shown.km}</span>}
          </label>
          <label className="field">
            <span className="field-label">Geliş nedeni</span>
            <textarea className="svc-input" rows={3} value={reason} placeholder="Müşterinin şikâyeti veya talebi..." onChange={(e) => setReason(e.target.value)} aria-invalid={shown.reason !== undefined} />
            {shown.reason && <span className="field-error">{shown.reason}</span>}
          </label>
          <div className="field">
            <span className="field-label">
              Servis Açılışı Fotoğrafları <span className="svc-muted">{`${tiles.length}/${MAX_PHOTOS}`}</span>
            </span>
            <ul className="svc-tiles">
              {tiles.map((t) => (
                <li key={t.key} className="svc-tile">
                  <span className="svc-tile-name">{t.file.name}</span>
                  <span className="svc-muted">{sizeText(t.file.size)}</span>
                  <span className={`svc-tile-state ${t.attachmentId ? 'is-stored' : ''}`}>{t.uploading ? 'Yükleniyor…' : t.attachmentId ? 'Yüklendi' : 'Seçildi'}</span>
                  <button type="button" className="link-btn" onClick={() => removeTile(t.key)} disabled={running}>
                    Fotoğrafı kaldır
                  </button>
                </li>
              ))}
            </ul>
            <button
              type="button"
              className="btn btn-secondary"
              onClick={() => void pick()}
              disabled={!vehicle || !checkPassed || tiles.length >= MAX_PHOTOS || picking}
              aria-invalid={shown.photos !== undefined}
            >
              {picking ? 'Dosya seçiliyor…' : 'Fotoğraf Ekle'}
            </button>
            <span className="hint">En az 1, en fazla 10 fotoğraf. JPEG, PNG veya WebP, en fazla 15 MB.</span>
            {pickError && <span className="field-error">{pickError}</span>}
            {shown.photos && <span className="field-error">{shown.photos}</span>}
          </div>
        </fieldset>
        {phase && (
          <ol className="svc-steps" aria-label="Adımlar">
            {stepLines(phase, tiles.filter((t) => t.attachmentId === null).length).map((l) => (
              <li key={l.text} className={`is-${l.state}`}>
                {l.text}
              </li>
            ))}
          </ol>
        )}
      </div>
    </FormPanel>
  );
}
