-- Reports as the desk resolves them, and the security log of every account.

-- When a report was acknowledged and closed, by whom, and what the closing note said.
ALTER TABLE incidents ADD COLUMN acknowledged_at TEXT;
ALTER TABLE incidents ADD COLUMN resolved_at TEXT;
ALTER TABLE incidents ADD COLUMN resolved_by INTEGER REFERENCES users(id);
ALTER TABLE incidents ADD COLUMN resolution_note TEXT NOT NULL DEFAULT '';
-- The desk reads open reports oldest first and closed ones newest first.
CREATE INDEX incidents_desk ON incidents(status, at, id);
CREATE INDEX incidents_resolved ON incidents(resolved_at) WHERE status = 'CLOSED';

-- Sign-ins, failures and account-security changes of one account, kept a year. Only inserts
-- change it: an edit is refused outright, and a row can be deleted only once it is more than a
-- year old, which is what the yearly sweep does. Nothing else can remove a row it has to keep.
CREATE TABLE security_events (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  type TEXT NOT NULL,
  detail TEXT NOT NULL DEFAULT '',
  ip TEXT,
  -- The staff account behind a support action, when it was one.
  actor_id INTEGER REFERENCES users(id),
  created_at TEXT NOT NULL
);
CREATE INDEX security_events_user ON security_events(user_id, id);
CREATE INDEX security_events_age ON security_events(created_at);

CREATE TRIGGER security_events_no_update BEFORE UPDATE ON security_events
BEGIN SELECT RAISE(ABORT, 'the security log is append-only'); END;
CREATE TRIGGER security_events_keep_a_year BEFORE DELETE ON security_events
WHEN OLD.created_at >= strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 year')
BEGIN SELECT RAISE(ABORT, 'the security log keeps every event for a year'); END;
