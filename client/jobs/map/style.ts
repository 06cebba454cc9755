import type { StyleSpecification, ExpressionSpecification, FilterSpecification } from '@maplibre/maplibre-gl-style-spec';

/** The street map's colours, by the style's own names. */
export const PALETTE = {
  ground: '#121822',
  residential: '#161d28',
  park: '#14301f',
  wood: '#122a1c',
  water: '#0d2238',
  building: '#1a2230',
  aeroway: '#252d3b',
  runway: '#3a4354',
  minor: '#283141',
  street: '#323c4e',
  major: '#46506a',
  motorway: '#6b7488',
  label: '#e6e9ef',
  labelSoft: '#aab2c0',
  roadLabel: '#8b94a5',
  halo: '#0b1019',
  airport: '#c9a86a',
} as const;

/** A line that is `at10` wide at zoom 10 and grows along a base-1.5 curve to `at16` at zoom 16. */
function width(at10: number, at16: number): ExpressionSpecification {
  return ['interpolate', ['exponential', 1.5], ['zoom'], 10, at10, 16, at16];
}

function classIn(...classes: string[]): FilterSpecification {
  return ['match', ['get', 'class'], classes, true, false];
}

/** Names in Latin script where the tile has them, else the local name. */
const NAME: ExpressionSpecification = ['coalesce', ['get', 'name:latin'], ['get', 'name']];

const ROUND = { 'line-cap': 'round', 'line-join': 'round' } as const;

function label(font: string, size: number, color: string, halo: number, wrap = true) {
  return {
    layout: {
      'text-field': NAME,
      'text-font': [font],
      'text-size': size,
      ...(wrap ? { 'text-max-width': 8 } : {}),
    },
    paint: { 'text-color': color, 'text-halo-color': PALETTE.halo, 'text-halo-width': halo },
  };
}

/** The street map's style over a vector-tile service in the OpenMapTiles schema at `tileBaseUrl`. */
export function mapStyle(tileBaseUrl: string): StyleSpecification {
  const base = tileBaseUrl.replace(/\/+$/, '');
  const road = label('Noto Sans Regular', 11, PALETTE.roadLabel, 1.2, false);
  return {
    version: 8,
    sources: { omt: { type: 'vector', url: `${base}/planet` } },
    glyphs: `${base}/fonts/{fontstack}/{range}.pbf`,
    layers: [
      { id: 'ground', type: 'background', paint: { 'background-color': PALETTE.ground } },
      {
        id: 'residential',
        type: 'fill',
        source: 'omt',
        'source-layer': 'landuse',
        filter: classIn('residential', 'suburb', 'neighbourhood'),
        paint: { 'fill-color': PALETTE.residential },
      },
      {
        id: 'wood',
        type: 'fill',
        source: 'omt',
        'source-layer': 'landcover',
        filter: classIn('wood', 'forest'),
        paint: { 'fill-color': PALETTE.wood },
      },
      {
        id: 'grass',
        type: 'fill',
        source: 'omt',
        'source-layer': 'landcover',
        filter: classIn('grass', 'farmland', 'wetland'),
        paint: { 'fill-color': PALETTE.park, 'fill-opacity': 0.55 },
      },
      { id: 'park', type: 'fill', source: 'omt', 'source-layer': 'park', paint: { 'fill-color': PALETTE.park } },
      { id: 'water', type: 'fill', source: 'omt', 'source-layer': 'water', paint: { 'fill-color': PALETTE.water } },
      {
        id: 'waterway',
        type: 'line',
        source: 'omt',
        'source-layer': 'waterway',
        paint: { 'line-color': PALETTE.water, 'line-width': width(0.8, 3) },
      },
      {
        id: 'aeroway-area',
        type: 'fill',
        source: 'omt',
        'source-layer': 'aeroway',
        filter: ['==', ['geometry-type'], 'Polygon'],
        paint: { 'fill-color': PALETTE.aeroway },
      },
      {
        id: 'runway',
        type: 'line',
        source: 'omt',
        'source-layer': 'aeroway',
        filter: ['all', ['==', ['geometry-type'], 'LineString'], ['==', ['get', 'class'], 'runway']],
        paint: { 'line-color': PALETTE.runway, 'line-width': width(2, 30) },
      },
      {
        id: 'taxiway',
        type: 'line',
        source: 'omt',
        'source-layer': 'aeroway',
        minzoom: 12,
        filter: ['all', ['==', ['geometry-type'], 'LineString'], ['==', ['get', 'class'], 'taxiway']],
        paint: { 'line-color': PALETTE.runway, 'line-width': width(0.5, 8) },
      },
      { id: 'building', type: 'fill', source: 'omt', 'source-layer': 'building', minzoom: 14, paint: { 'fill-color': PALETTE.building } },
      {
        id: 'road-minor',
        type: 'line',
        source: 'omt',
        'source-layer': 'transportation',
        minzoom: 12,
        filter: classIn('minor', 'service'),
        layout: ROUND,
        paint: { 'line-color': PALETTE.minor, 'line-width': width(0.4, 7) },
      },
      {
        id: 'road-street',
        type: 'line',
        source: 'omt',
        'source-layer': 'transportation',
        filter: classIn('tertiary', 'secondary'),
        layout: ROUND,
        paint: { 'line-color': PALETTE.street, 'line-width': width(0.8, 10) },
      },
      {
        id: 'road-major',
        type: 'line',
        source: 'omt',
        'source-layer': 'transportation',
        filter: classIn('primary', 'trunk'),
        layout: ROUND,
        paint: { 'line-color': PALETTE.major, 'line-width': width(1.2, 13) },
      },
      {
        id: 'road-motorway',
        type: 'line',
        source: 'omt',
        'source-layer': 'transportation',
        filter: classIn('motorway'),
        layout: ROUND,
        paint: { 'line-color': PALETTE.motorway, 'line-width': width(1.6, 16) },
      },
      {
        id: 'road-name',
        type: 'symbol',
        source: 'omt',
        'source-layer': 'transportation_name',
        minzoom: 13,
        layout: { ...road.layout, 'symbol-placement': 'line' },
        paint: road.paint,
      },
      {
        id: 'airport-name',
        type: 'symbol',
        source: 'omt',
        'source-layer': 'aerodrome_label',
        ...label('Noto Sans Bold', 12, PALETTE.airport, 1.5),
      },
      {
        id: 'place-small',
        type: 'symbol',
        source: 'omt',
        'source-layer': 'place',
        filter: classIn('village', 'hamlet', 'suburb', 'neighbourhood'),
        ...label('Noto Sans Bold', 12, PALETTE.labelSoft, 1.5),
      },
      {
        id: 'place-town',
        type: 'symbol',
        source: 'omt',
        'source-layer': 'place',
        filter: classIn('city', 'town'),
        ...label('Noto Sans Bold', 15, PALETTE.label, 1.5),
      },
    ],
  };
}
