import { ChatScreen } from '../../chat/ChatScreen';
import { AccountFooter } from '../account/AccountFooter';
import type { TabProps } from './TabPlaceholder';

export function ChatTab({ active }: TabProps) {
  return <ChatScreen active={active} footer={<AccountFooter />} />;
}
