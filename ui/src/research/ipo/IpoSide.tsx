// The IPO side column: search and the offering lists arrive with the IPO
// research views; it already keeps its own scroll place.
import { ColumnScroll } from '../../ui/layout';

export interface IpoSideProps {
  active: boolean;
}

export function IpoSide({ active }: IpoSideProps) {
  return (
    <ColumnScroll id="research-ipos" active={active}>
      <div className="side-placeholder" />
    </ColumnScroll>
  );
}
