import { featureFilter, validateStyleMin, type FilterSpecification } from '@maplibre/maplibre-gl-style-spec';
import { mapStyle, PALETTE } from './style';

const style = mapStyle('https://tiles.example.test/');
const layer = (id: string) => {
  const found = style.layers.find((l) => l.id === id);
  if (!found) throw new Error(`no layer ${id}`);
  return found as unknown as Record<string, Record<string, unknown> | string | number | unknown[] | undefined>;
};

describe('the street map style', () => {
  it('passes the style specification validator', () => {
    expect(validateStyleMin(style)).toEqual([]);
  });

  it('reads the tile description and glyphs under the base address, whatever its trailing slash', () => {
    expect(style.sources.omt).toEqual({ type: 'vector', url: 'https://tiles.example.test/planet' });
    expect(style.glyphs).toBe('https://tiles.example.test/fonts/{fontstack}/{range}.pbf');
    expect(mapStyle('http://127.0.0.1:8787/tiles').glyphs).toBe('http://127.0.0.1:8787/tiles/fonts/{fontstack}/{range}.pbf');
  });

  it('stacks the layers bottom to top', () => {
    expect(style.layers.map((l) => l.id)).toEqual([
      'ground',
      'residential',
      'wood',
      'grass',
      'park',
      'water',
      'waterway',
      'aeroway-area',
      'runway',
      'taxiway',
      'building',
      'road-minor',
      'road-street',
      'road-major',
      'road-motorway',
      'road-name',
      'airport-name',
      'place-small',
      'place-town',
    ]);
  });

  it.each([
    { id: 'ground', paint: { 'background-color': PALETTE.ground } },
    { id: 'grass', source: 'landcover', paint: { 'fill-color': '#14301f', 'fill-opacity': 0.55 } },
    { id: 'park', source: 'park', paint: { 'fill-color': '#14301f' } },
    { id: 'building', source: 'building', minzoom: 14, paint: { 'fill-color': '#1a2230' } },
    { id: 'runway', source: 'aeroway', width: [2, 30], paint: { 'line-color': '#3a4354' } },
    { id: 'taxiway', source: 'aeroway', minzoom: 12, width: [0.5, 8], paint: { 'line-color': '#3a4354' } },
    { id: 'waterway', source: 'waterway', width: [0.8, 3], paint: { 'line-color': '#0d2238' } },
    { id: 'road-minor', source: 'transportation', minzoom: 12, width: [0.4, 7], paint: { 'line-color': '#283141' } },
    { id: 'road-street', source: 'transportation', width: [0.8, 10], paint: { 'line-color': '#323c4e' } },
    { id: 'road-major', source: 'transportation', width: [1.2, 13], paint: { 'line-color': '#46506a' } },
    { id: 'road-motorway', source: 'transportation', width: [1.6, 16], paint: { 'line-color': '#6b7488' } },
  ])('$id: colour, source layer, zooms and width curve', ({ id, source, minzoom, width, paint }) => {
    const l = layer(id);
    expect(l['source-layer']).toBe(source);
    expect(l.minzoom).toBe(minzoom);
    expect(l.paint).toMatchObject(paint);
    if (width) {
      expect((l.paint as Record<string, unknown>)['line-width']).toEqual([
        'interpolate',
        ['exponential', 1.5],
        ['zoom'],
        10,
        width[0],
        16,
        width[1],
      ]);
    }
    if (id.startsWith('road-')) expect(l.layout).toMatchObject({ 'line-cap': 'round', 'line-join': 'round' });
  });

  it.each([
    { id: 'road-name', font: 'Noto Sans Regular', size: 11, color: '#8b94a5', halo: 1.2, wrap: undefined, minzoom: 13 },
    { id: 'airport-name', font: 'Noto Sans Bold', size: 12, color: '#c9a86a', halo: 1.5, wrap: 8, minzoom: undefined },
    { id: 'place-small', font: 'Noto Sans Bold', size: 12, color: '#aab2c0', halo: 1.5, wrap: 8, minzoom: undefined },
    { id: 'place-town', font: 'Noto Sans Bold', size: 15, color: '#e6e9ef', halo: 1.5, wrap: 8, minzoom: undefined },
  ])('$id: text in $font $size, Latin names first', ({ id, font, size, color, halo, wrap, minzoom }) => {
    const l = layer(id);
    expect(l.minzoom).toBe(minzoom);
    expect(l.layout).toMatchObject({
      'text-field': ['coalesce', ['get', 'name:latin'], ['get', 'name']],
      'text-font': [font],
      'text-size': size,
    });
    expect((l.layout as Record<string, unknown>)['text-max-width']).toBe(wrap);
    expect(l.paint).toEqual({ 'text-color': color, 'text-halo-color': '#0b1019', 'text-halo-width': halo });
  });

  const LINE = 2;
  const POLYGON = 3;
  it.each([
    { id: 'residential', cls: 'residential', type: POLYGON, drawn: true },
    { id: 'residential', cls: 'neighbourhood', type: POLYGON, drawn: true },
    { id: 'residential', cls: 'industrial', type: POLYGON, drawn: false },
    { id: 'wood', cls: 'forest', type: POLYGON, drawn: true },
    { id: 'grass', cls: 'wetland', type: POLYGON, drawn: true },
    { id: 'grass', cls: 'wood', type: POLYGON, drawn: false },
    { id: 'aeroway-area', cls: 'aerodrome', type: POLYGON, drawn: true },
    { id: 'aeroway-area', cls: 'runway', type: LINE, drawn: false },
    { id: 'runway', cls: 'runway', type: LINE, drawn: true },
    { id: 'runway', cls: 'runway', type: POLYGON, drawn: false },
    { id: 'runway', cls: 'taxiway', type: LINE, drawn: false },
    { id: 'taxiway', cls: 'taxiway', type: LINE, drawn: true },
    { id: 'road-minor', cls: 'service', type: LINE, drawn: true },
    { id: 'road-minor', cls: 'track', type: LINE, drawn: false },
    { id: 'road-street', cls: 'secondary', type: LINE, drawn: true },
    { id: 'road-major', cls: 'trunk', type: LINE, drawn: true },
    { id: 'road-major', cls: 'motorway', type: LINE, drawn: false },
    { id: 'road-motorway', cls: 'motorway', type: LINE, drawn: true },
    { id: 'place-small', cls: 'hamlet', type: 1, drawn: true },
    { id: 'place-small', cls: 'town', type: 1, drawn: false },
    { id: 'place-town', cls: 'city', type: 1, drawn: true },
    { id: 'place-town', cls: 'village', type: 1, drawn: false },
  ])('$id draws a $cls feature: $drawn', ({ id, cls, type, drawn }) => {
    const filter = featureFilter(layer(id).filter as FilterSpecification, `layers.${id}.filter`);
    expect(filter.filter({ zoom: 14 }, { type, properties: { class: cls } } as never)).toBe(drawn);
  });

  it('places road names along their lines', () => {
    expect((layer('road-name').layout as Record<string, unknown>)['symbol-placement']).toBe('line');
  });
});
