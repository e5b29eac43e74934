// "Add your financial source": an OpenAPI JSON API or a remote read-only MCP
// endpoint, previewed by the host, reviewed, then installed.
import { useState } from 'react';
import { commands } from '../../bridge/commands';
import { errorText } from '../../bridge/error-text';
import { PluginPreview } from '../../ops/schemas/engine';
import { Button } from '../../ui/Button';
import { Disclosure } from '../../ui/Disclosure';
import { SheetDialog } from '../../ui/SheetDialog';
import { Spinner } from '../../ui/Spinner';
import { SettingsCard } from '../blocks/SettingsCard';
import { TextLine } from '../connections/parts';
import { canPreview, clampBudget, defaultMapping, initialForm, isDataKind, previewBody, type AuthType, type SourceForm, type Transport } from './add-source';
import { capitalised, DATA_KINDS } from './plugins';

const LICENSES = [
  ['personal', 'Personal'],
  ['commercial', 'Commercial'],
  ['public-domain', 'Public domain'],
] as const;

function TextBlock({ label, value, onChange, hint, placeholder, rows = 6 }: { label: string; value: string; onChange: (value: string) => void; hint?: string; placeholder?: string; rows?: number }) {
  return (
    <label className="field-line">
      <span className="field-label">{label}</span>
      <textarea className="text-area mono" rows={rows} spellCheck={false} value={value} placeholder={placeholder} onChange={(event) => onChange(event.target.value)} />
      {hint !== undefined ? <span className="field-hint">{hint}</span> : null}
    </label>
  );
}

export function AddSourceSheet({ onClose, onInstalled }: { onClose: () => void; onInstalled: (id: string | null) => void }) {
  const [form, setForm] = useState<SourceForm>(initialForm);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [preview, setPreview] = useState<PluginPreview | null>(null);
  const [budgetText, setBudgetText] = useState(String(form.budget));
  const change = (patch: Partial<SourceForm>) => setForm((current) => ({ ...current, ...patch }));

  const primary = async () => {
    setError(null);
    if (preview) {
      setBusy(true);
      try {
        const key = form.key.trim();
        await commands.pluginInstall(preview, key === '' ? null : key);
        const id = preview.manifest['id'];
        onInstalled(typeof id === 'string' ? id : null);
      } catch (failure) {
        setError(errorText(failure));
      } finally {
        setBusy(false);
      }
      return;
    }
    let body: Record<string, unknown>;
    try {
      body = previewBody(form);
    } catch (failure) {
      setError(errorText(failure));
      return;
    }
    setBusy(true);
    try {
      const answer = await commands.pluginPreview(body);
      const read = PluginPreview.safeParse(answer);
      if (!read.success) throw new Error(read.error.issues[0]?.message ?? 'Invalid plugin preview.');
      setPreview(read.data);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const licenseWord = LICENSES.find(([value]) => value === form.license)?.[1].toLowerCase() ?? form.license;

  return (
    <SheetDialog open onClose={() => !busy && onClose()} title={preview ? 'Review your connection' : 'Add your financial source'} width={640}>
      <form
        className="sheet-body"
        onSubmit={(event) => {
          event.preventDefault();
          if (canPreview(form, busy, preview !== null)) void primary();
        }}
      >
        {preview ? (
          <>
            <p className="settings-text">{`${form.name || 'Your source'} will supply ${form.kind} under your ${licenseWord} license.`}</p>
            <SettingsCard title="Allowed destinations">
              {preview.hosts.map((host) => (
                <span key={host} className="mono selectable">
                  {host}
                </span>
              ))}
              {preview.routes.map((route) => (
                <span key={`${route.id}-${route.path}`} className="mono settings-line-detail">{`${route.method} ${route.path} · ${route.id}`}</span>
              ))}
            </SettingsCard>
            <SettingsCard title="Available to research">
              <p className="settings-text">{preview.tools.map((tool) => tool.replaceAll('_', ' ')).join(', ')}</p>
            </SettingsCard>
            <p className="settings-text muted">{`The first capability check uses ${form.probeSymbol}. Empty or rejected responses keep this data inactive. Budget: ${form.budget} requests per day; repeated requests wait at least five minutes.`}</p>
            <Disclosure title="Full permission manifest" summary="The exact document confirmed on install.">
              <pre className="preview-text mono selectable">{JSON.stringify(preview.manifest, null, 2)}</pre>
            </Disclosure>
          </>
        ) : (
          <>
            <p className="settings-text">Connect a JSON data API or a remote MCP source that supplies financial research data.</p>
            <div className="radio-group" role="radiogroup" aria-label="Connection">
              {(
                [
                  ['openapi', 'OpenAPI · GET'],
                  ['mcp', 'Remote MCP · read-only'],
                ] as const
              ).map(([value, label]) => (
                <label key={value} className="check-line">
                  <input
                    type="radio"
                    name="transport"
                    checked={form.transport === value}
                    onChange={() => change({ transport: value as Transport, ...(value === 'mcp' && form.auth === 'query' ? { auth: 'none' as AuthType } : {}) })}
                  />
                  {label}
                </label>
              ))}
            </div>
            <TextLine label="Source name" value={form.name} onChange={(name) => change({ name })} />
            <TextLine
              label={form.transport === 'openapi' ? 'Base URL' : 'MCP endpoint'}
              placeholder="https://…"
              value={form.address}
              onChange={(address) => change({ address })}
              {...(form.transport === 'openapi' ? { hint: 'Optional when the spec already carries one.' } : {})}
            />
            <label className="field-line">
              <span className="field-label">Data</span>
              <select
                className="select-input"
                value={form.kind}
                onChange={(event) => {
                  const kind = event.target.value;
                  if (isDataKind(kind)) change({ kind, mapping: defaultMapping(kind) });
                }}
              >
                {DATA_KINDS.map((kind) => (
                  <option key={kind} value={kind}>
                    {capitalised(kind)}
                  </option>
                ))}
              </select>
            </label>
            <label className="field-line">
              <span className="field-label">License</span>
              <select className="select-input" value={form.license} onChange={(event) => change({ license: event.target.value })}>
                {LICENSES.map(([value, label]) => (
                  <option key={value} value={value}>
                    {label}
                  </option>
                ))}
              </select>
            </label>
            {form.transport === 'openapi' ? (
              <TextBlock label="OpenAPI JSON or YAML" value={form.spec} onChange={(spec) => change({ spec })} />
            ) : (
              <p className="settings-text muted">Preview contacts this endpoint to discover its read-only tools. Financial data is fetched after confirmation.</p>
            )}
            <label className="field-line">
              <span className="field-label">Authentication</span>
              <select className="select-input" value={form.auth} onChange={(event) => change({ auth: event.target.value as AuthType })}>
                <option value="none">None</option>
                <option value="header">API key header</option>
                <option value="bearer">Bearer token</option>
                {form.transport === 'openapi' ? <option value="query">API key query</option> : null}
              </select>
            </label>
            {form.auth === 'header' || form.auth === 'query' ? <TextLine label="Key parameter" value={form.keyName} mono onChange={(keyName) => change({ keyName })} /> : null}
            {form.auth !== 'none' ? (
              <TextLine
                label="API key or token"
                value={form.key}
                secret
                mono
                placeholder="Paste the key or token"
                hint="Stored in this computer's credential vault when you confirm."
                onChange={(key) => change({ key })}
              />
            ) : null}
            <Disclosure title="Response fields & request inputs" summary="Field mapping, input bindings and the operations to expose.">
              <div className="connect-block">
                <p className="settings-text muted">
                  Map the provider's JSON fields to the selected data kind. Dot paths select nested fields; constants declare units or currency. Inputs bind to symbol, exchange, query, or an explicit constant.
                </p>
                <TextBlock label="Response mapping" value={form.mapping} rows={10} onChange={(mapping) => change({ mapping })} />
                <TextBlock label="Input bindings (optional)" value={form.bindings} rows={3} onChange={(bindings) => change({ bindings })} />
                <TextLine label="Operations" value={form.operations} placeholder="quote, fundamentals" hint="Comma-separated. Blank selects the safe reads." onChange={(operations) => change({ operations })} />
              </div>
            </Disclosure>
            <TextLine label="Probe symbol" value={form.probeSymbol} mono hint="The first capability check runs against this." onChange={(probeSymbol) => change({ probeSymbol })} />
            <TextLine
              label="Daily budget"
              value={budgetText}
              hint="Requests per day."
              onChange={(typed) => {
                const budget = clampBudget(typed);
                setBudgetText(String(budget));
                change({ budget });
              }}
            />
          </>
        )}
        {error !== null ? (
          <p className="pane-note pane-note-bad" role="alert">
            {error}
          </p>
        ) : null}
        <div className="sheet-actions">
          {busy ? <Spinner size="mini" label="Working" /> : null}
          {preview ? (
            <Button disabled={busy} onClick={() => setPreview(null)}>
              Edit
            </Button>
          ) : null}
          <Button disabled={busy} onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" variant="primary" disabled={!canPreview(form, busy, preview !== null)}>
            {preview ? 'Confirm & connect' : 'Preview connection'}
          </Button>
        </div>
      </form>
    </SheetDialog>
  );
}
