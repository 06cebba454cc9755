-- Card payments through the hosted checkout, reviews of mechanics, and completion records.

-- A hosted checkout: a single-use link (only its hash is kept) valid for a short while.
-- `outcome` is set once: PAID when the card was charged, REPLACED when a newer checkout took its place,
-- VOID when the job was cancelled before it was used.
CREATE TABLE checkouts (
  id INTEGER PRIMARY KEY,
  job_id INTEGER NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL UNIQUE,
  amount_cents INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  closed_at TEXT,
  outcome TEXT CHECK (outcome IN ('PAID', 'REPLACED', 'VOID'))
);
-- At most one open checkout per job.
CREATE UNIQUE INDEX checkouts_open ON checkouts(job_id) WHERE closed_at IS NULL;

-- One payment per job, split as the ledgers read it.
CREATE TABLE payments (
  job_id INTEGER PRIMARY KEY REFERENCES jobs(id) ON DELETE CASCADE,
  amount_cents INTEGER NOT NULL,
  mechanic_share_cents INTEGER NOT NULL,
  platform_fee_cents INTEGER NOT NULL,
  paid_at TEXT NOT NULL,
  refunded_at TEXT
);

-- One review per job, by the job's operator, of the mechanic who did it.
CREATE TABLE reviews (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  job_id INTEGER NOT NULL UNIQUE REFERENCES jobs(id) ON DELETE CASCADE,
  mechanic_id INTEGER NOT NULL REFERENCES users(id),
  operator_id INTEGER NOT NULL REFERENCES users(id),
  rating INTEGER NOT NULL CHECK (rating BETWEEN 1 AND 5),
  comment TEXT NOT NULL DEFAULT '',
  at TEXT NOT NULL
);
CREATE INDEX reviews_mechanic ON reviews(mechanic_id, at);

-- Completion summaries. A filed record is never changed; a correction is a new record that
-- supersedes it (superseded_by_id is set on the old one, once).
CREATE TABLE records (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  job_id INTEGER NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  mechanic_id INTEGER NOT NULL REFERENCES users(id),
  summary TEXT NOT NULL,
  inspection_type TEXT NOT NULL DEFAULT '' CHECK (inspection_type IN ('', 'ANNUAL', 'HUNDRED_HOUR', 'PROGRESSIVE')),
  aircraft_time_in_service REAL,
  work_completed_at TEXT,
  signed_off_at TEXT NOT NULL,
  performed_by_name TEXT NOT NULL DEFAULT '',
  hours_labor REAL,
  parts_used TEXT,
  labour_cents INTEGER,
  parts_cents INTEGER,
  total_cents INTEGER,
  approver_name TEXT NOT NULL,
  approver_certificate TEXT NOT NULL,
  approver_held_ia INTEGER NOT NULL DEFAULT 0,
  supersedes_id INTEGER UNIQUE REFERENCES records(id),
  superseded_by_id INTEGER UNIQUE REFERENCES records(id),
  correction_reason TEXT
);
CREATE INDEX records_job ON records(job_id, signed_off_at);

-- Airworthiness Directives complied with, stored with the record they were filed on.
CREATE TABLE record_directives (
  id INTEGER PRIMARY KEY,
  record_id INTEGER NOT NULL REFERENCES records(id) ON DELETE CASCADE,
  ad_number TEXT NOT NULL,
  method TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  recurring INTEGER NOT NULL DEFAULT 0,
  next_due_at TEXT,
  next_due_at_hours TEXT
);
CREATE INDEX record_directives_record ON record_directives(record_id);
