/** What the aircraft marker holds: an aeroplane seen from above. */
export const AIRCRAFT_MARKER_HTML =
  '<svg viewBox="0 0 24 24" width="20" height="20" aria-hidden="true"><path fill="#1b2433" d="M12 2.5c.9 0 1.5 1 1.5 2.5v4.3l7 4.2v2l-7-2.1v4.2l2.2 1.7v1.8L12 20l-3.7 1.1v-1.8l2.2-1.7v-4.2l-7 2.1v-2l7-4.2V5c0-1.5.6-2.5 1.5-2.5z"/></svg>';

/** What the mechanic marker holds: the pulsing halo and a car seen from above, nose up. */
export const MECHANIC_MARKER_HTML =
  '<span class="map-marker-halo"></span>' +
  '<svg viewBox="0 0 40 40" width="40" height="40" aria-hidden="true">' +
  '<rect x="11" y="3" width="18" height="34" rx="7" fill="#ffffff"/>' +
  '<path d="M13.5 12.5q6.5-3 13 0v4.5h-13z" fill="#1b2433"/>' +
  '<path d="M13.5 28h13v3q-6.5 2.5-13 0z" fill="#1b2433"/></svg>';

/** The aircraft marker: a brass disc with a white rim holding an aeroplane seen from above. */
export function aircraftElement(label: string): HTMLElement {
  const el = document.createElement('div');
  el.className = 'map-marker-aircraft';
  labelMarker(el, label);
  el.innerHTML = AIRCRAFT_MARKER_HTML;
  return el;
}

/** The mechanic marker: a car seen from above, nose up before it is turned, over a pulsing halo. */
export function mechanicElement(label: string): HTMLElement {
  const el = document.createElement('div');
  el.className = 'map-marker-mechanic';
  labelMarker(el, label);
  el.innerHTML = MECHANIC_MARKER_HTML;
  return el;
}

export function labelMarker(el: HTMLElement, label: string): void {
  el.setAttribute('role', 'img');
  el.setAttribute('aria-label', label);
  el.title = label;
}
