import { ChatScreen } from '../../chat/ChatScreen';
import type { TabProps } from './TabPlaceholder';

export function ChatTab({ active }: TabProps) {
  return <ChatScreen active={active} />;
}
