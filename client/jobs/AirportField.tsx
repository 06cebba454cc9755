import { useEffect, useId, useRef, useState } from 'preact/hooks';
import type { ApiClient } from '../core/api';
import { AUTOCORRECT_OFF } from '../core/ui/Field';
import { searchAirports } from './api';

/** An airport suggestion. */
export interface Airport {
  ident: string;
  name: string;
  place?: string | null;
}

/** How long typing must pause before suggestions are looked up. */
export const LOOKUP_DELAY_MS = 250;
/** How long after leaving the field the list stays, so that a press on a suggestion still lands. */
export const CLOSE_DELAY_MS = 150;

/**
 * The airport lookup behind the field: each typed text waits 250 ms (another change restarts the
 * wait), texts under two characters look nothing up and close the list, an answer for a text that
 * has since changed is dropped, and a failed lookup changes nothing.
 */
export function airportLookup(
  search: (text: string) => Promise<Airport[]>,
  show: (found: Airport[] | null) => void,
  delayMs = LOOKUP_DELAY_MS,
) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let generation = 0;
  const stop = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return {
    /** The user changed the text. */
    typed(raw: string): void {
      stop();
      const mine = ++generation;
      const text = raw.trim();
      if (text.length < 2) {
        show(null);
        return;
      }
      timer = setTimeout(() => {
        timer = null;
        search(text).then(
          (found) => {
            if (mine === generation) show(found);
          },
          () => undefined,
        );
      }, delayMs);
    },
    /** Forget any wait and any answer on its way (a suggestion was chosen, or the field closed). */
    cancel(): void {
      stop();
      generation++;
    },
  };
}

interface AirportFieldProps {
  api: ApiClient;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  /** The input's id, so a label elsewhere can name it. */
  id?: string;
  /** The id of the note (hint or error) under the field. */
  describedBy?: string;
  invalid?: boolean;
}

/**
 * A text field that suggests airports as a combo box. Suggestions come only from what the user
 * types; choosing one puts its identifier in the field. The value is whatever was typed or chosen.
 */
export function AirportField({ api, value, onChange, placeholder = 'KAPA, or the town', id, describedBy, invalid }: AirportFieldProps) {
  const listId = useId();
  const [found, setFound] = useState<Airport[]>([]);
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(-1);
  const closing = useRef<ReturnType<typeof setTimeout> | null>(null);
  const lookup = useRef<ReturnType<typeof airportLookup> | null>(null);
  lookup.current ??= airportLookup(
    (text) => searchAirports(api, text),
    (list) => {
      setActive(-1);
      // A lookup that finds nothing closes the list: the earlier suggestions no longer match what
      // is typed, and picking one would put a wrong airport in the field.
      setFound(list ?? []);
      setOpen(list !== null && list.length > 0);
    },
  );

  useEffect(
    () => () => {
      lookup.current?.cancel();
      if (closing.current !== null) clearTimeout(closing.current);
    },
    [],
  );

  function choose(airport: Airport) {
    lookup.current?.cancel();
    setOpen(false);
    setActive(-1);
    onChange(airport.ident);
  }

  function onKeyDown(event: KeyboardEvent) {
    if (!open || found.length === 0) return;
    if (event.key === 'ArrowDown') {
      event.preventDefault();
      setActive((i) => (i + 1) % found.length);
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      setActive((i) => (i <= 0 ? found.length - 1 : i - 1));
    } else if (event.key === 'Enter' && active >= 0) {
      event.preventDefault();
      choose(found[active]!);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      setOpen(false);
    }
  }

  return (
    <div class="combo">
      <input
        id={id}
        type="text"
        role="combobox"
        aria-autocomplete="list"
        aria-expanded={open}
        aria-controls={listId}
        aria-activedescendant={open && active >= 0 ? `${listId}-${active}` : undefined}
        aria-describedby={describedBy}
        aria-invalid={invalid ? 'true' : undefined}
        autocapitalize="characters"
        autocomplete="off"
        {...AUTOCORRECT_OFF}
        spellcheck={false}
        placeholder={placeholder}
        value={value}
        onInput={(event) => {
          const text = event.currentTarget.value;
          onChange(text);
          lookup.current?.typed(text);
        }}
        onKeyDown={onKeyDown}
        onBlur={() => {
          closing.current = setTimeout(() => setOpen(false), CLOSE_DELAY_MS);
        }}
      />
      <ul id={listId} role="listbox" class="combo-list" hidden={!open} aria-label="Airports">
        {found.map((airport, i) => (
          <li
            key={airport.ident}
            id={`${listId}-${i}`}
            role="option"
            aria-selected={i === active}
            onPointerDown={(event) => {
              event.preventDefault();
              choose(airport);
            }}
          >
            <strong class="mono">{airport.ident}</strong> <span>{airport.name}</span>
            {airport.place && <span class="meta"> · {airport.place}</span>}
          </li>
        ))}
      </ul>
    </div>
  );
}
