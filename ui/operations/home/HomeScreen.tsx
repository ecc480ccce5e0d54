import { useRef, useState } from 'react';
import { useServices } from '../../foundation/app/services';
import { useMe, useSession } from '../../foundation/app/hooks';
import { formatLongDay } from '../../foundation/format/dates';
import { ScreenHeader } from '../../foundation/shell/ScreenHeader';
import { useShell } from '../../foundation/shell/ShellContext';
import type { HomeRequest } from '../../foundation/shell/screenModel';
import { EmptyState } from '../../foundation/ui/EmptyState';
import { Icon } from '../../foundation/ui/Icon';
import { DEMO_SHOP } from './demo';
import { DemoSummary } from './DemoSummary';
import { serviceAccess } from '../services/access';
import { StartServiceFlow } from '../services/StartServiceFlow';

const REQUEST_LABELS: Record<HomeRequest['kind'], string> = {
  start: 'Servis Başlat',
  customer: 'Yeni Müşteri',
  vehicle: 'Araç Ekle',
  quote: 'Teklif Oluştur',
  reminder: 'Hatırlatma ekle',
};

/** The start form asked for from the palette; the started service then opens on the Services screen. */
function StartRequest() {
  const me = useMe();
  const { navigate } = useShell();
  const [open, setOpen] = useState(true);
  const started = useRef<string | null>(null);
  const openService = (id: string) => navigate({ screen: 'services', selectedId: id });
  if (!me.data) return null;
  if (!serviceAccess(me.data.membership).start) {
    return (
      <div className="notice-band" role="status">
        <Icon name="lock" />
        <p>Servis başlatmak için yetkiniz yok.</p>
      </div>
    );
  }
  return open ? (
    <StartServiceFlow
      onStarted={(id) => (started.current = id)}
      onOpenService={openService}
      onClose={() => {
        setOpen(false);
        if (started.current) openService(started.current);
      }}
    />
  ) : null;
}

export default function HomeScreen() {
  const { mode, apiWrite, files } = useServices();
  const session = useSession();
  const me = useMe();
  const { model } = useShell();
  const request = model.open?.home ?? null;
  // The start form exists; the other forms still belong to screens that have not landed.
  const startOffered = request?.kind === 'start' && apiWrite !== null && files !== null;
  const firstName = (me.data?.user.fullName || session?.name)?.split(/\s+/)[0];
  return (
    <div className="screen">
      <ScreenHeader title={firstName ? `Hoş geldiniz, ${firstName}` : 'Ana Sayfa'} subtitle={formatLongDay(new Date())} />
      <div className="screen-body">
        {startOffered ? (
          <StartRequest />
        ) : (
          request && (
            <div className="notice-band" role="status">
              <Icon name="info" />
              <p>
                “{REQUEST_LABELS[request.kind]}”
                {(request.kind === 'vehicle' || request.kind === 'reminder') && request.plate ? ` (${request.plate})` : ''} formu henüz bu sürümde yok; bir sonraki sürümle gelecek.
              </p>
            </div>
          )
        )}
        {mode === 'demo' ? (
          <DemoSummary shopName={DEMO_SHOP.name} />
        ) : (
          <EmptyState
            icon="home"
            title="Ana sayfa henüz hazır değil"
            text="Günün özeti, açık servisler ve bekleyen tahsilatlar burada görünecek. Bu bölüm bir sonraki sürümle gelecek."
          />
        )}
      </div>
    </div>
  );
}
