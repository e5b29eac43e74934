// What the broker set-up sheet lends the parts inside it (the statement
// import): its one-action-at-a-time runner and its receipt line.
import type { BrokerConnection } from '../../ops/schemas/brokers';

export interface SheetRunner {
  busy: boolean;
  /** Runs one action: ignored while another runs or after the sheet closed. */
  run: (work: () => Promise<void>) => void;
  ensure: (kind: 'api' | 'import') => Promise<BrokerConnection>;
  setReceipt: (text: string | null) => void;
  isClosed: () => boolean;
}
