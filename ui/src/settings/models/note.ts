/** The pane's one note: replaced by every action, a status when ok, an alert when not. */
export interface Note {
  text: string;
  ok: boolean;
}
