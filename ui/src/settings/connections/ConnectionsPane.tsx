// The Connections pane: broker accounts, the Kite vault card, the holdings
// file and the messaging gateways. Everything here is read-only towards brokers.
import { BrokerAccountsCard } from './BrokerAccountsCard';
import { HoldingsFileCard } from './HoldingsFileCard';
import { KiteCard } from './KiteCard';
import { MessagingCard } from './MessagingCard';
import './connections.css';

export function ConnectionsPane() {
  return (
    <>
      <BrokerAccountsCard />
      <KiteCard />
      <HoldingsFileCard />
      <MessagingCard />
    </>
  );
}
