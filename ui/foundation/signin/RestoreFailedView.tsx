import { useEffect, useRef } from 'react';
import { useServices } from '../app/services';
import { Icon } from '../ui/Icon';

export function RestoreFailedView() {
  const { gate } = useServices();
  const button = useRef<HTMLButtonElement>(null);
  useEffect(() => button.current?.focus(), []);
  return (
    <div className="signin-step signin-centered">
      <span className="state-icon">
        <Icon name="wifiOff" size={26} />
      </span>
      <h1>Bağlantı kurulamadı</h1>
      <p className="lead">
        İnternet bağlantınızı kontrol edin. Oturumunuz bu bilgisayarda kayıtlı; bağlantı gelince yeniden giriş yapmanız gerekmez.
      </p>
      <button ref={button} type="button" className="btn btn-primary btn-large" onClick={() => void gate.retryRestore()}>
        Yeniden dene
      </button>
    </div>
  );
}
