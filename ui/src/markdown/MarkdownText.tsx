// Renders a reply read by the markdown reader. Each node kind maps to one
// fixed element; reply text only ever enters as text children, and the only
// attributes taken from it are a link's title and the address it opens, both
// from the public-link rule.
import { useMemo, type CSSProperties, type ReactNode } from 'react';
import { ExternalLink } from '../ui/ExternalLink';
import { Icon } from '../ui/Icon';
import { useCopied } from '../ui/useCopied';
import { gapBetween, readMarkdown, type DocBlock } from './document';
import type { Inline } from './inline';
import './markdown.css';

function InlineNodes({ nodes, inLink = false }: { nodes: readonly Inline[]; inLink?: boolean }): ReactNode {
  return nodes.map((node, index) => {
    switch (node.kind) {
      case 'text':
        return node.v;
      case 'code':
        return (
          <code key={index} className="md-code-inline">
            {node.v}
          </code>
        );
      case 'strong':
        return (
          <strong key={index}>
            <InlineNodes nodes={node.c} inLink={inLink} />
          </strong>
        );
      case 'em':
        return (
          <em key={index}>
            <InlineNodes nodes={node.c} inLink={inLink} />
          </em>
        );
      case 'del':
        return (
          <del key={index}>
            <InlineNodes nodes={node.c} inLink={inLink} />
          </del>
        );
      case 'link':
        // A link inside a link's label stays text: anchors do not nest.
        if (inLink) return <InlineNodes key={index} nodes={node.c} inLink />;
        return (
          <ExternalLink key={index} url={node.href} className="md-link">
            <InlineNodes nodes={node.c} inLink />
          </ExternalLink>
        );
    }
  });
}

function CodeBlock({ language, text }: { language: string | null; text: string }) {
  const [copied, copy] = useCopied();
  return (
    <figure className="md-code" aria-label={`${language ?? 'Code'} block`}>
      <figcaption className="md-code-caption">
        <span className="md-code-language">{language ? language.toUpperCase() : 'TEXT'}</span>
        <button type="button" className="md-code-copy" title="Copy this code block" onClick={() => copy(text)}>
          {copied ? <Icon name="checkmark" size={12} /> : null}
          {copied ? 'Copied' : 'Copy'}
        </button>
      </figcaption>
      <pre className="md-code-body">
        <code>{text}</code>
      </pre>
    </figure>
  );
}

const ALIGN_CLASS = { leading: 'md-align-leading', center: 'md-align-center', trailing: 'md-align-trailing' } as const;
const TONE_CLASS = { gain: 'md-num md-gain', loss: 'md-num md-loss' } as const;

function Table({ block }: { block: Extract<DocBlock, { kind: 'table' }> }) {
  return (
    <div className="md-table-scroll">
      <table className="md-table" aria-label={`Table, ${block.rows.length} rows`}>
        <thead>
          <tr>
            {block.header.map((cell, column) => (
              <th key={column} scope="col" className={ALIGN_CLASS[block.alignment[column] ?? 'leading']}>
                <InlineNodes nodes={cell} />
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {block.rows.map((row, rowIndex) => (
            <tr key={rowIndex}>
              {row.map((cell, column) => (
                <td key={column} className={ALIGN_CLASS[block.alignment[column] ?? 'leading']}>
                  {cell.numeric ? <span className={cell.tone ? TONE_CLASS[cell.tone] : 'md-num'}>{cell.text}</span> : <InlineNodes nodes={cell.inline} />}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

const HEADING_CLASS = ['md-h1', 'md-h2', 'md-h3', 'md-h4'] as const;

function BlockView({ block, style }: { block: DocBlock; style: CSSProperties | undefined }): ReactNode {
  switch (block.kind) {
    case 'paragraph':
      return (
        <p className="md-p" style={style}>
          <InlineNodes nodes={block.inline} />
        </p>
      );
    case 'heading':
      // Reply headings sit below the screen's own title, so they start one level down.
      return (
        <div role="heading" aria-level={Math.min(6, block.level + 1)} className={HEADING_CLASS[Math.min(block.level, 4) - 1]} style={style}>
          <InlineNodes nodes={block.inline} />
        </div>
      );
    case 'code':
      return (
        <div style={style}>
          <CodeBlock language={block.language} text={block.text} />
        </div>
      );
    case 'rule':
      return <hr className="md-rule" style={style} />;
    case 'quote':
      return (
        <blockquote className="md-quote" style={style}>
          <Blocks blocks={block.blocks} />
        </blockquote>
      );
    case 'list': {
      const items = block.items.map((item, index) => (
        <li key={index} className="md-item" style={{ paddingLeft: `calc(${18 * item.level} * var(--px))` }}>
          {item.number === null ? (
            <span className={`md-bullet md-bullet-${item.level}`} aria-hidden="true" />
          ) : (
            <span className="md-number">{`${item.number}.`}</span>
          )}
          <span className="md-item-text">
            <InlineNodes nodes={item.inline} />
          </span>
        </li>
      ));
      return block.ordered ? (
        <ol className="md-list" style={style}>
          {items}
        </ol>
      ) : (
        <ul className="md-list" style={style}>
          {items}
        </ul>
      );
    }
    case 'table':
      return (
        <div style={style}>
          <Table block={block} />
        </div>
      );
  }
}

function Blocks({ blocks }: { blocks: readonly DocBlock[] }) {
  return blocks.map((block, index) => {
    const previous = blocks[index - 1];
    const style = previous ? { marginTop: `calc(${gapBetween(previous.kind, block.kind)} * var(--px))` } : undefined;
    return <BlockView key={index} block={block} style={style} />;
  });
}

/** A reply as safe, selectable elements. */
export function MarkdownText({ source }: { source: string }) {
  const blocks = useMemo(() => readMarkdown(source), [source]);
  return (
    <div className="markdown">
      <Blocks blocks={blocks} />
    </div>
  );
}
