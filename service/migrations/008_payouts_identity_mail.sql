-- The hosted payout and identity pages, the name on a checked ID, and mail held back for later.

-- The name as it stands on the mechanic's checked ID; the desk compares it with the register.
ALTER TABLE mechanics ADD COLUMN id_name TEXT;

-- Single-use links to the payout set-up and identity pages: only the token's hash is kept.
CREATE TABLE hosted_links (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  purpose TEXT NOT NULL CHECK (purpose IN ('payouts', 'identity')),
  token_hash TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  used_at TEXT
);
CREATE INDEX hosted_links_user ON hosted_links(user_id, purpose);

-- A mail is not delivered before this time (a job alert held through the mechanic's quiet hours).
ALTER TABLE outbox ADD COLUMN not_before TEXT;
CREATE INDEX outbox_unsent ON outbox(sent_at, id);
