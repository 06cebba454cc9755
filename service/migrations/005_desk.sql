-- The desk: incident holds with their reason, when a job was cancelled and whether its fee was
-- collected, and the audit trail of every desk action.
ALTER TABLE jobs ADD COLUMN hold_at TEXT;
ALTER TABLE jobs ADD COLUMN hold_reason TEXT NOT NULL DEFAULT '';
ALTER TABLE jobs ADD COLUMN cancelled_at TEXT;
ALTER TABLE jobs ADD COLUMN fee_settled INTEGER NOT NULL DEFAULT 0;

-- The open requests, newest first, read one page at a time; it also counts them (with and without
-- a mechanic) without touching the table.
CREATE INDEX jobs_active_posted ON jobs(posted_at DESC, id DESC, mechanic_id)
  WHERE status IN ('SUBMITTED', 'MATCHED', 'EN_ROUTE', 'IN_PROGRESS');

-- One row per desk action, written in the same transaction as the change it records.
CREATE TABLE audit (
  id INTEGER PRIMARY KEY,
  admin_id INTEGER NOT NULL REFERENCES users(id),
  label TEXT NOT NULL,
  high_impact INTEGER NOT NULL DEFAULT 0,
  summary TEXT NOT NULL,
  target_type TEXT NOT NULL,
  target_id TEXT NOT NULL,
  target_label TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX audit_target ON audit(target_type, target_id, id);

-- Nothing in the trail is ever edited or removed.
CREATE TRIGGER audit_no_update BEFORE UPDATE ON audit BEGIN SELECT RAISE(ABORT, 'the audit trail is append-only'); END;
CREATE TRIGGER audit_no_delete BEFORE DELETE ON audit BEGIN SELECT RAISE(ABORT, 'the audit trail is append-only'); END;
