import { SideColumnLayout } from '../../ui/layout';
import { AccountFooter } from '../account/AccountFooter';
import { TabPlaceholder, type TabProps } from './TabPlaceholder';

export function ChatTab({ active }: TabProps) {
  return (
    <SideColumnLayout
      tab="chat"
      width={272}
      label="Chats"
      side={
        <div className="chat-side">
          <div className="side-placeholder" />
          <AccountFooter />
        </div>
      }
      main={<TabPlaceholder title="Chat" icon="chat" active={active} />}
    />
  );
}
