// The evidence requests sheet: every subject's from the hub, one subject's
// from its workspace (narrowed to the field asked for, when one was). Each
// request is answered with a typed value, pasted text or a file, or skipped;
// every check the core would make on the form is made here first.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useId, useRef, useState } from 'react';
import { researchOps } from '../../ops/research-ops';
import type { InputRequest, SubmitInputAnswer } from '../../ops/schemas/research';
import { useAppStore } from '../../store/app-store';
import { Button } from '../../ui/Button';
import { focusableIn } from '../../ui/dialog-stack';
import { Receipt } from '../../ui/materials/Materials';
import { EmptySurface, Skeleton } from '../../ui/placeholders';
import { SegmentedControl } from '../../ui/SegmentedControl';
import { SheetDialog } from '../../ui/SheetDialog';
import { Tag } from '../../ui/surfaces';
import { asOfFieldValue } from '../inputs/as-of';
import { evidenceRefusalText, isRefused } from '../inputs/core-refusals';
import {
  answerBody,
  asksForDocument,
  emptyDraft,
  receiptView,
  requestId,
  shownRequests,
  skipBody,
  type DocumentSource,
  type EvidenceDraft,
  type ReceiptView,
  type RequestId,
} from '../inputs/evidence-answer';
import { bytesToBase64, checkEvidenceFile, fileSizeLabel, sizeProblem, UPLOAD_ACCEPT } from '../inputs/evidence-file';
import '../inputs/inputs.css';
import { RESEARCH_INPUTS_KEY } from '../queries';

export const INPUTS_RELOAD_MS = 30_000;

export const INPUTS_TEXTS = {
  lede: "Data the configured providers cannot fetch. Answer what you can — a typed value needs a timestamp, a document needs a source. Skip anything you don't have; the stage reports unknown instead of guessing.",
  offline: 'Engine offline. Reconnect to load evidence requests.',
  savedPrefix: 'Showing saved requests. ',
  emptyTitle: 'No pending requests',
  emptyDetail: 'Evidence requests appear here when a research stage needs a value or document that its providers cannot supply.',
  asOfHint: 'A value without a timestamp is never accepted. Timestamps you enter are read as-of, not as live quotes.',
  pasteHint: "Paste the relevant excerpt — figures, tables as text, or the page's content.",
  fileHint: 'PDF, CSV, or plain text — CSV beats PDF for a price series.',
} as const;

export interface ResearchInputsSheetProps {
  open: boolean;
  onClose: () => void;
  /** One subject's requests; every subject's when absent. */
  subject?: string | undefined;
  /** The evidence field asked for, when one was. */
  field?: string | undefined;
}

const message = (error: unknown): string => (error instanceof Error ? error.message : String(error));

type Submitted = { refused: string } | { receipt: ReceiptView };

async function submit(body: Record<string, unknown>): Promise<Submitted> {
  const { status, data } = await researchOps.submitResearchInput(body);
  return isRefused(status, data) ? { refused: evidenceRefusalText(data) } : { receipt: receiptView(data as SubmitInputAnswer) };
}

function FilePicker({ file, onPicked, onRemoved }: { file: EvidenceDraft['file']; onPicked: (file: NonNullable<EvidenceDraft['file']>) => void; onRemoved: () => void }) {
  const input = useRef<HTMLInputElement>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const clear = () => {
    if (input.current) input.current.value = '';
  };
  const picks = useRef(0);
  const refuse = (text: string) => {
    setProblem(text);
    clear();
    onRemoved();
  };
  const pick = async (picked: File | undefined) => {
    if (!picked) return;
    // Only the latest pick counts when an earlier one is still being read.
    const ticket = ++picks.current;
    setProblem(null);
    // A file over the budget is refused on its stated size, without reading it.
    const tooSmallOrLarge = sizeProblem(picked.size);
    if (tooSmallOrLarge) return refuse(tooSmallOrLarge);
    let bytes: Uint8Array;
    try {
      bytes = new Uint8Array(await picked.arrayBuffer());
    } catch (error) {
      if (ticket === picks.current) refuse(`Could not read the file: ${message(error)}`);
      return;
    }
    if (ticket !== picks.current) return;
    const check = checkEvidenceFile(picked.name, bytes);
    if (!check.ok) return refuse(check.message);
    onPicked({ name: picked.name, base64: bytesToBase64(bytes), size: bytes.length });
  };
  return (
    <div className="evidence-file">
      <input ref={input} type="file" hidden accept={UPLOAD_ACCEPT} onChange={(event) => void pick(event.target.files?.[0])} />
      <Button icon="file-text" onClick={() => input.current?.click()}>
        Choose file…
      </Button>
      <p className="caption">{INPUTS_TEXTS.fileHint}</p>
      {file ? (
        <p className="evidence-picked">
          <span className="evidence-picked-name">{file.name}</span>
          <span className="figure">{fileSizeLabel(file.size)}</span>
          <Button
            size="small"
            variant="quiet"
            onClick={() => {
              clear();
              onRemoved();
            }}
          >
            Remove
          </Button>
        </p>
      ) : null}
      {problem ? (
        <p role="alert" className="evidence-problem">
          {problem}
        </p>
      ) : null}
    </div>
  );
}

function EvidenceForm({ request, id, onSaved, onCancel }: { request: InputRequest; id: RequestId; onSaved: (receipt: ReceiptView) => void; onCancel: () => void }) {
  const document = asksForDocument(request);
  const [draft, setDraft] = useState<EvidenceDraft>(() => emptyDraft(asOfFieldValue(new Date())));
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const form = useRef<HTMLFormElement>(null);
  const change = (changes: Partial<EvidenceDraft>) => setDraft((current) => ({ ...current, ...changes }));
  const fieldId = useId();

  // The form replaces the button that opened it: its first control takes the focus.
  useEffect(() => {
    if (form.current) focusableIn(form.current)[0]?.focus();
  }, []);

  const send = async (body: Record<string, unknown>) => {
    if (busy) return;
    setBusy(true);
    setProblem(null);
    try {
      const outcome = await submit(body);
      if ('refused' in outcome) setProblem(outcome.refused);
      else onSaved(outcome.receipt);
    } catch (error) {
      setProblem(message(error));
    } finally {
      setBusy(false);
    }
  };

  const submitForm = () => {
    const built = answerBody(id, document, draft);
    if (!built.ok) {
      setProblem(built.message);
      return;
    }
    void send(built.body);
  };

  return (
    <form
      ref={form}
      className="evidence-form"
      aria-label="Answer"
      onSubmit={(event) => {
        event.preventDefault();
        submitForm();
      }}
    >
      {document ? (
        <>
          <SegmentedControl<DocumentSource>
            label="Document source"
            options={[
              { value: 'paste', label: 'Paste text' },
              { value: 'file', label: 'Choose file' },
            ]}
            value={draft.source}
            onChange={(source) => change({ source })}
          />
          {draft.source === 'paste' ? (
            <div className="field">
              <label className="field-label" htmlFor={`${fieldId}-text`}>
                Pasted document text
              </label>
              <textarea id={`${fieldId}-text`} rows={6} value={draft.text} aria-describedby={`${fieldId}-paste`} onChange={(event) => change({ text: event.target.value })} />
              <span className="caption" id={`${fieldId}-paste`}>
                {INPUTS_TEXTS.pasteHint}
              </span>
            </div>
          ) : (
            <FilePicker file={draft.file} onPicked={(file) => change({ file })} onRemoved={() => change({ file: null })} />
          )}
        </>
      ) : (
        <label className="field">
          <span className="field-label">Value</span>
          <input className="mono" inputMode="decimal" placeholder="0.00" value={draft.value} onChange={(event) => change({ value: event.target.value })} />
        </label>
      )}
      <label className="field">
        <span className="field-label">Source label (required)</span>
        <input placeholder="e.g. Q2 FY26 investor presentation, page 14" value={draft.sourceLabel} onChange={(event) => change({ sourceLabel: event.target.value })} />
      </label>
      <div className="field">
        <label className="field-label" htmlFor={`${fieldId}-asof`}>
          As of (required)
        </label>
        <input
          id={`${fieldId}-asof`}
          type="datetime-local"
          step={60}
          value={draft.asOf}
          aria-describedby={`${fieldId}-asof-hint`}
          onChange={(event) => change({ asOf: event.target.value })}
        />
        <span className="caption" id={`${fieldId}-asof-hint`}>
          {INPUTS_TEXTS.asOfHint}
        </span>
      </div>
      {problem ? (
        <p role="alert" className="evidence-problem">
          {problem}
        </p>
      ) : null}
      <div className="evidence-actions">
        <Button type="submit" variant="primary" busy={busy} busyLabel="Submitting">
          {document ? 'Submit document' : 'Submit value'}
        </Button>
        <Button disabled={busy} onClick={() => void send(skipBody(id))}>
          Skip
        </Button>
        <Button variant="ghost" disabled={busy} onClick={onCancel}>
          Cancel
        </Button>
      </div>
    </form>
  );
}

function RequestCard({ request, expanded, onExpand, onCollapse, onSaved }: { request: InputRequest; expanded: boolean; onExpand: () => void; onCollapse: () => void; onSaved: (receipt: ReceiptView) => void }) {
  const id = requestId(request);
  const [skipping, setSkipping] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const accepts = request.accepts ?? [];
  const actions = useRef<HTMLDivElement>(null);
  const cancelled = useRef(false);
  // Cancelling the form gives the focus back to the button that opened it.
  useEffect(() => {
    if (expanded || !cancelled.current) return;
    cancelled.current = false;
    actions.current?.querySelector('button')?.focus();
  }, [expanded]);

  const skip = async () => {
    if (id === undefined || skipping) return;
    setSkipping(true);
    setProblem(null);
    try {
      const outcome = await submit(skipBody(id));
      if ('refused' in outcome) setProblem(outcome.refused);
      else onSaved(outcome.receipt);
    } catch (error) {
      setProblem(message(error));
    } finally {
      setSkipping(false);
    }
  };

  return (
    <li className="evidence-card card" aria-label={request.prompt || request.field || request.subject || 'Evidence request'}>
      {request.subject ? <p className="evidence-subject">{request.subject}</p> : null}
      {request.prompt ? <p className="evidence-prompt">{request.prompt}</p> : null}
      <div className="evidence-chips">
        {request.field ? <Tag variant="outline">{request.field}</Tag> : null}
        <Tag>{asksForDocument(request) ? 'document' : 'typed value'}</Tag>
        {accepts.length > 0 ? <Tag variant="outline">{`accepts: ${accepts.join(' · ')}`}</Tag> : null}
      </div>
      {expanded && id !== undefined ? (
        <EvidenceForm
          request={request}
          id={id}
          onSaved={onSaved}
          onCancel={() => {
            cancelled.current = true;
            onCollapse();
          }}
        />
      ) : (
        <>
          {problem ? (
            <p role="alert" className="evidence-problem">
              {problem}
            </p>
          ) : null}
          <div className="evidence-actions" ref={actions}>
            <Button variant="primary" size="small" disabled={id === undefined || skipping} onClick={onExpand}>
              Answer
            </Button>
            <Button size="small" disabled={id === undefined} busy={skipping} busyLabel="Skipping" onClick={() => void skip()}>
              Skip
            </Button>
          </div>
        </>
      )}
    </li>
  );
}

function EvidenceRequests({ open, subject, field, onClose }: { open: boolean; subject: string | undefined; field: string; onClose: () => void }) {
  const queryClient = useQueryClient();
  const connected = useAppStore((state) => state.conn === 'connected');
  const live = open && connected;
  const requests = useQuery({
    queryKey: subject ? [...RESEARCH_INPUTS_KEY, subject] : RESEARCH_INPUTS_KEY,
    queryFn: ({ signal }) => researchOps.researchInputs({ subject }, signal),
    enabled: live,
    refetchInterval: live ? INPUTS_RELOAD_MS : false,
    retry: false,
  });
  const [expanded, setExpanded] = useState<RequestId | null>(null);
  const [receipt, setReceipt] = useState<ReceiptView | null>(null);
  const shown = requests.data ? shownRequests(requests.data.inputs, field) : undefined;
  const receiptBox = useRef<HTMLDivElement>(null);
  // The answered card's form is gone: the focus moves to its receipt.
  useEffect(() => {
    if (receipt) receiptBox.current?.focus();
  }, [receipt]);

  const saved = (next: ReceiptView) => {
    setExpanded(null);
    setReceipt(next);
    void queryClient.invalidateQueries({ queryKey: RESEARCH_INPUTS_KEY });
  };

  return (
    <div className="evidence-sheet">
      {field ? <p className="evidence-field">{`Requested evidence: ${field}`}</p> : null}
      <p className="panel-subtitle">{INPUTS_TEXTS.lede}</p>
      {receipt ? (
        <div role="status" className="evidence-receipt" tabIndex={-1} ref={receiptBox}>
          <Receipt title={receipt.headline}>
            {receipt.lines.map((line, index) => (
              <p key={index} className={line.startsWith('STALE:') ? 'evidence-stale' : 'caption'}>
                {line}
              </p>
            ))}
          </Receipt>
        </div>
      ) : null}
      {requests.isError ? (
        <div role="alert" className="evidence-load-problem">
          <span>{requests.data ? `${INPUTS_TEXTS.savedPrefix}${message(requests.error)}` : message(requests.error)}</span>
          <Button size="small" disabled={requests.isFetching} onClick={() => void requests.refetch()}>
            Retry
          </Button>
        </div>
      ) : !connected ? (
        <p role="status" className="notice-line">
          {INPUTS_TEXTS.offline}
        </p>
      ) : null}
      {shown === undefined ? (
        connected && !requests.isError ? (
          <div className="loading-rows" role="status" aria-label="Loading requests">
            {[0, 1, 2].map((row) => (
              <Skeleton key={row} height={56} />
            ))}
          </div>
        ) : null
      ) : shown.length === 0 ? (
        <EmptySurface icon="inbox" title={INPUTS_TEXTS.emptyTitle} detail={INPUTS_TEXTS.emptyDetail} />
      ) : (
        <ul className="evidence-list" aria-label="Evidence requests">
          {shown.map((request, index) => {
            const id = requestId(request);
            return (
              <RequestCard
                key={id === undefined ? `at-${index}` : `${typeof id}-${id}`}
                request={request}
                expanded={id !== undefined && expanded === id}
                onExpand={() => {
                  setReceipt(null);
                  setExpanded(id ?? null);
                }}
                onCollapse={() => setExpanded(null)}
                onSaved={saved}
              />
            );
          })}
        </ul>
      )}
      <div className="sheet-actions">
        <Button onClick={onClose}>Done</Button>
      </div>
    </div>
  );
}

export function ResearchInputsSheet({ open, onClose, subject, field }: ResearchInputsSheetProps) {
  return (
    <SheetDialog open={open} onClose={onClose} title={subject ? `Research inputs — ${subject}` : 'Research inputs'} width={640}>
      <EvidenceRequests open={open} subject={subject} field={field ?? ''} onClose={onClose} />
    </SheetDialog>
  );
}
