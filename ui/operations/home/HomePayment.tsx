import { problemOf } from '../../foundation/api/problem';
import { ProblemView } from '../../foundation/ui/ProblemView';
import { SidePanel } from '../../foundation/ui/SidePanel';
import { Spinner } from '../../foundation/ui/Spinner';
import { PaymentForm } from '../service-payments/PaymentForm';
import { demoServiceRecord } from '../services/demo';
import { useService } from '../services/queries';

/** The service's payment form, opened from home once its record has been read. */
export function HomePayment({ id, demo, onClose }: { id: string; demo: boolean; onClose: () => void }) {
  const read = useService(demo ? null : id);
  const record = demo ? (demoServiceRecord(id) ?? null) : (read.data ?? null);
  if (record) return <PaymentForm record={record} onClose={onClose} />;
  return (
    <SidePanel title="Tahsilat Ekle / Düzenle" onClose={onClose} modal={false}>
      {demo ? (
        <ProblemView problem={{ kind: 'http', status: 404, message: 'Servis bulunamadı.' }} />
      ) : read.isError ? (
        <ProblemView problem={problemOf(read.error)} onRetry={() => void read.refetch()} />
      ) : (
        <div className="screen-loading" role="status">
          <Spinner />
          <span>Servis okunuyor…</span>
        </div>
      )}
    </SidePanel>
  );
}
