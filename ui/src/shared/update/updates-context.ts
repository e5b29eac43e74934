import { createContext, useContext } from 'react';
import type { UpdateController } from './update-controller';

/** The page's update controller, made once by the application root. */
export const UpdatesContext = createContext<UpdateController | null>(null);

export function useUpdates(): UpdateController {
  const updates = useContext(UpdatesContext);
  if (!updates) throw new Error('The update controller is made by the application root.');
  return updates;
}
