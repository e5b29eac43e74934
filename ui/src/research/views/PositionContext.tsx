// "Position and price context"; its cards arrive with the position views.
export interface PositionContextProps {
  subject: string;
  exchange: string | undefined;
}

export function PositionContext({ subject, exchange }: PositionContextProps) {
  return <p className="panel-subtitle">{exchange ? `${subject} on ${exchange}` : subject}</p>;
}
