// "Valuation calculations"; the screens arrive with the valuation views.
export interface ValuationCalculationsProps {
  subject: string;
}

export function ValuationCalculations({ subject }: ValuationCalculationsProps) {
  return <p className="panel-subtitle">{`Valuation screens for ${subject}`}</p>;
}
