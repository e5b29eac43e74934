// One offering's workspace; its views arrive with the IPO research views.
export interface IpoWorkspaceProps {
  offeringId: string;
  active: boolean;
}

export function IpoWorkspace({ offeringId }: IpoWorkspaceProps) {
  return (
    <section className="ipo-workspace" aria-label={`Offering ${offeringId}`}>
      <h2 className="section-title">{offeringId}</h2>
    </section>
  );
}
