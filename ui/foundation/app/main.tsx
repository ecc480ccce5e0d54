import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../../assets/styles/index.css';
import { findHostBridge } from '../bridge/bridge';
import { App } from './App';
import { blockDemoNetwork, createServices } from './services';

const bridge = findHostBridge(window);
if (!bridge) blockDemoNetwork(window);

const element = document.getElementById('root');
if (!element) throw new Error('root yok');

createRoot(element).render(
  <StrictMode>
    <App services={createServices(bridge)} />
  </StrictMode>,
);
