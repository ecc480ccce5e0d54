import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../assets/styles/index.css';
import { App } from '../foundation/app/App';
import { blockDemoNetwork, createServices } from '../foundation/app/services';
import { findHostBridge } from '../foundation/bridge/bridge';
import { SCREEN_REGISTRY } from './screens';

const bridge = findHostBridge(window);
if (!bridge) blockDemoNetwork(window);

const element = document.getElementById('root');
if (!element) throw new Error('root yok');

createRoot(element).render(
  <StrictMode>
    <App services={createServices(bridge, SCREEN_REGISTRY.demoRoutes)} registry={SCREEN_REGISTRY} />
  </StrictMode>,
);
