import * as v from 'valibot';

/** A photo of a job, in the order the service delivers them; `url` is missing when the image is not available. */
export const PhotoSchema = v.looseObject({
  id: v.string(),
  url: v.nullish(v.string()),
  caption: v.nullish(v.string()),
  uploadedByName: v.string(),
  uploadedByRole: v.string(),
  at: v.string(),
});
export type Photo = v.InferOutput<typeof PhotoSchema>;
export const PhotoListSchema = v.array(PhotoSchema);

/** An incident report as its reporter sees it. */
export const IncidentSchema = v.looseObject({
  id: v.string(),
  category: v.string(),
  description: v.string(),
  at: v.string(),
  status: v.string(),
});
export type Incident = v.InferOutput<typeof IncidentSchema>;
export const IncidentListSchema = v.array(IncidentSchema);

/** The categories in the order they are offered, with their labels. */
export const CATEGORIES = [
  { value: 'SAFETY', label: 'Safety of the aircraft or the work' },
  { value: 'CONDUCT', label: "Someone's conduct" },
  { value: 'PAYMENT', label: 'Payment or billing' },
  { value: 'OTHER', label: 'Something else' },
] as const;

const STATUS_LABELS: Record<string, string> = { OPEN: 'Open', ACKNOWLEDGED: 'Being looked at', CLOSED: 'Closed' };
const ROLE_LABELS: Record<string, string> = { OPERATOR: 'Operator', MECHANIC: 'Mechanic', ADMIN: 'Vazovodo' };

/** A category's label; an unknown value is shown raw. */
export function categoryLabel(value: string): string {
  return CATEGORIES.find((c) => c.value === value)?.label ?? value;
}

/** A report status's label; an unknown value is shown raw. */
export function reportStatusLabel(value: string): string {
  return Object.hasOwn(STATUS_LABELS, value) ? STATUS_LABELS[value]! : value;
}

/** An uploader's role label; an unknown value is shown raw. */
export function roleLabel(value: string): string {
  return Object.hasOwn(ROLE_LABELS, value) ? ROLE_LABELS[value]! : value;
}

/** A description may be sent when, trimmed, it holds 20 to 4,000 characters. */
export const MIN_DESCRIPTION = 20;
export const MAX_DESCRIPTION = 4000;
