// Row actions shared by the ledger, its menu and the holding pane.
import { appStore } from '../store/app-store';
import type { Row } from './model';

/** Research takes the request when its tab shows, and the symbol opens in its rail. */
export function openDossier(row: Row): void {
  const store = appStore.getState();
  store.setPendingNavigation({ screen: 'research', symbol: row.symbol, exchange: row.exchange ?? null });
  store.openResearchInRail(row.symbol);
}
