-- The desk's business figures and configuration: what the outbox knows about each mail's delivery,
-- the app build each session uses, what the hand-run steps last did, and the indexes the figures read.

-- What a mail is (a confirmation link, a job alert, …), how often the drain tried it, what went wrong
-- last, and when the schedule stopped trying (a dead letter until a dispatcher retries it).
ALTER TABLE outbox ADD COLUMN kind TEXT NOT NULL DEFAULT 'other';
ALTER TABLE outbox ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0;
ALTER TABLE outbox ADD COLUMN last_error TEXT;
ALTER TABLE outbox ADD COLUMN last_attempt_at TEXT;
ALTER TABLE outbox ADD COLUMN gave_up_at TEXT;
-- The drain reads what is due; the configuration reads what gave up and what was sent lately.
DROP INDEX outbox_unsent;
CREATE INDEX outbox_due ON outbox(id) WHERE sent_at IS NULL AND gave_up_at IS NULL;
CREATE INDEX outbox_dead ON outbox(gave_up_at) WHERE gave_up_at IS NOT NULL AND sent_at IS NULL;
CREATE INDEX outbox_sent ON outbox(sent_at) WHERE sent_at IS NOT NULL;

-- The platform and version of the app a session signed in with (kept current as it is used).
ALTER TABLE sessions ADD COLUMN client_platform TEXT;
ALTER TABLE sessions ADD COLUMN client_version TEXT;
CREATE INDEX sessions_seen ON sessions(last_seen_at);

-- The last run of each step the service runs by hand or on its own (airports, faa, alert, drain):
-- the evidence the configuration page reports.
CREATE TABLE service_runs (
  key TEXT PRIMARY KEY,
  ok INTEGER NOT NULL,
  message TEXT NOT NULL,
  at TEXT NOT NULL,
  last_ok_at TEXT
) WITHOUT ROWID;

-- The business figures read jobs by when they were posted and matched, payments by when they were
-- made, reviews by when they were written, and the jobs on hold.
CREATE INDEX jobs_posted ON jobs(posted_at);
CREATE INDEX jobs_matched ON jobs(matched_at) WHERE matched_at IS NOT NULL;
CREATE INDEX payments_paid ON payments(paid_at);
CREATE INDEX reviews_at ON reviews(at);
CREATE INDEX jobs_frozen ON jobs(id) WHERE on_hold = 1;
