// Answer shapes of IPO research: offerings, candidate searches and the IPO dossier.
import { z } from 'zod';
import { numberOrText, openRecord, optional } from '../../core/decode';
import { flag, listOr } from './common';
import { Stage } from './research';

/** A quality flag: a record, or a bare flag id. */
export const QualityFlag = z.union([
  openRecord({
    id: optional(z.string()),
    severity: optional(z.string()),
    detail: optional(z.string()),
    temporary: optional(z.boolean()),
  }),
  z.string().transform((id) => ({ id, severity: null, detail: null, temporary: null })),
]);
export type QualityFlag = z.infer<typeof QualityFlag>;

export const Offering = openRecord({
  id: optional(numberOrText()),
  name: optional(z.string()),
  symbol: optional(z.string()),
  exchange: optional(z.string()),
  status: optional(z.string()),
  saved: optional(z.boolean()),
});
export type Offering = z.infer<typeof Offering>;

export const IpoCandidates = openRecord({
  ok: optional(z.boolean()),
  query: optional(z.string()),
  candidates: listOr(Offering),
  exact_match: optional(z.unknown()),
  sources_checked: optional(z.array(z.string())),
  sources_declined: optional(z.array(z.unknown())),
  warnings: optional(z.array(z.string())),
  detail: optional(z.string()),
  registry_as_of: optional(z.string()),
});
export type IpoCandidates = z.infer<typeof IpoCandidates>;

export const OfferTerms = openRecord({
  price_band_low: optional(numberOrText()),
  price_band_high: optional(numberOrText()),
  lot_size: optional(numberOrText()),
  issue_size: optional(numberOrText()),
  open_date: optional(z.string()),
  close_date: optional(z.string()),
  listing_date: optional(z.string()),
  face_value: optional(numberOrText()),
});
export type OfferTerms = z.infer<typeof OfferTerms>;

export const IpoDossier = openRecord({
  ok: flag(false),
  offering: optional(Offering),
  dossier: optional(z.unknown()),
  stages: listOr(Stage),
  terms: optional(z.union([OfferTerms, z.array(OfferTerms.nullable())])),
  timeline: listOr(z.unknown()),
  financials: listOr(z.unknown()),
  financial_comparisons: optional(z.array(z.unknown())),
  earnings_drivers: optional(z.array(z.unknown())),
  quality_flags: optional(z.array(QualityFlag)),
  valuation: optional(z.unknown()),
  synthesis: optional(z.unknown()),
  gmp: optional(z.array(z.unknown())),
  subscriptions: optional(z.array(z.unknown())),
  evidence: listOr(z.unknown()),
  gaps: listOr(z.string()),
  warnings: optional(z.array(z.string())),
  detail: optional(z.string()),
});
export type IpoDossier = z.infer<typeof IpoDossier>;

export const IpoListAnswer = openRecord({
  ok: flag(false),
  offerings: listOr(Offering),
  registry_as_of: optional(z.string()),
});
export type IpoListAnswer = z.infer<typeof IpoListAnswer>;
