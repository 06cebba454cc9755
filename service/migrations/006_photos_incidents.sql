-- Photos of a job (the bytes live in the photo store's folder, never in the database), incident
-- reports, and the idempotency key a message was sent with, so the sender can tell it arrived.
CREATE TABLE photos (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  job_id INTEGER NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  uploader_id INTEGER NOT NULL REFERENCES users(id),
  uploader_role TEXT NOT NULL CHECK (uploader_role IN ('OPERATOR', 'MECHANIC', 'ADMIN')),
  content_type TEXT NOT NULL CHECK (content_type IN ('image/jpeg', 'image/png', 'image/webp')),
  size_bytes INTEGER NOT NULL CHECK (size_bytes > 0),
  caption TEXT,
  -- ASKED: an upload address was issued; RECEIVING: its one upload is under way; STORED: the bytes
  -- are in place; FAILED: the upload was refused and the address is spent; CONFIRMED: shown.
  state TEXT NOT NULL CHECK (state IN ('ASKED', 'RECEIVING', 'STORED', 'FAILED', 'CONFIRMED')),
  asked_at TEXT NOT NULL,
  confirmed_at TEXT
);
CREATE INDEX photos_job ON photos(job_id, state, id);

CREATE TABLE incidents (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  job_id INTEGER NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  reporter_id INTEGER NOT NULL REFERENCES users(id),
  reporter_role TEXT NOT NULL CHECK (reporter_role IN ('OPERATOR', 'MECHANIC')),
  category TEXT NOT NULL CHECK (category IN ('SAFETY', 'CONDUCT', 'PAYMENT', 'OTHER')),
  description TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'OPEN' CHECK (status IN ('OPEN', 'ACKNOWLEDGED', 'CLOSED')),
  at TEXT NOT NULL
);
CREATE INDEX incidents_job ON incidents(job_id, id);

ALTER TABLE messages ADD COLUMN client_key TEXT;
CREATE INDEX messages_key ON messages(job_id, sender_id, client_key);
