import { Icon } from '../ui/Icon';
import type { Banner } from './messages';

export function BannerView({ banner }: { banner: Banner }) {
  const icon = banner.kind === 'connection' ? 'wifiOff' : banner.kind === 'account' ? 'lock' : banner.kind === 'notice' ? 'info' : 'alert';
  return (
    <div className={`banner banner-${banner.kind}`} role="alert">
      <Icon name={icon} />
      <div>
        {banner.title && <strong>{banner.title}</strong>}
        <p>{banner.text}</p>
      </div>
    </div>
  );
}
