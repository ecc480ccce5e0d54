import { lazy } from 'react';
import type { ScreenEntry } from '../../foundation/shell/screens';
import { quotesDemo } from './demo';
import { demoQuoteTitle, quotePalette } from './palette';

declare module '../../foundation/shell/screens' {
  interface ScreenIds {
    quotes: true;
  }
}

export const quotesScreen: ScreenEntry = {
  id: 'quotes',
  label: 'Teklifler',
  group: 'Servis yönetimi',
  foot: false,
  shortcut: '5',
  searchable: true,
  icon: 'quote',
  component: lazy(() => import('./QuotesScreen')),
  palette: quotePalette,
  demoTitle: demoQuoteTitle,
  demo: [quotesDemo],
};
