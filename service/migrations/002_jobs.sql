-- Jobs and everything that hangs off one: answers, the timeline, the conversation, positions, alerts.
CREATE TABLE jobs (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  operator_id INTEGER NOT NULL REFERENCES users(id),
  tail TEXT NOT NULL,
  airport TEXT NOT NULL REFERENCES airports(ident),
  aircraft TEXT NOT NULL,
  issue TEXT NOT NULL,
  urgency TEXT NOT NULL CHECK (urgency IN ('GROUNDED_NOW', 'WITHIN_24H', 'SCHEDULING_AHEAD')),
  match_mode TEXT NOT NULL CHECK (match_mode IN ('FIRST', 'CHOOSE')),
  certifications TEXT NOT NULL,
  requires_ia INTEGER NOT NULL DEFAULT 0,
  budget_cents INTEGER,
  contact_name TEXT NOT NULL,
  contact_phone TEXT NOT NULL,
  contact_email TEXT NOT NULL,
  operator_name TEXT NOT NULL DEFAULT '',
  text_updates INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL CHECK (status IN ('SUBMITTED', 'MATCHED', 'EN_ROUTE', 'IN_PROGRESS', 'COMPLETE', 'CANCELLED')),
  mechanic_id INTEGER REFERENCES users(id),
  released_at TEXT,
  on_hold INTEGER NOT NULL DEFAULT 0,
  on_hold_message TEXT,
  eta_at TEXT,
  payment_status TEXT NOT NULL DEFAULT 'UNPAID' CHECK (payment_status IN ('UNPAID', 'PAID', 'REFUNDED')),
  closed_out INTEGER NOT NULL DEFAULT 0,
  cancel_fee_cents INTEGER NOT NULL DEFAULT 0,
  posted_at TEXT NOT NULL,
  matched_at TEXT,
  updated_at TEXT NOT NULL
);
CREATE INDEX jobs_operator ON jobs(operator_id, posted_at);
CREATE INDEX jobs_mechanic ON jobs(mechanic_id, updated_at);
CREATE INDEX jobs_open ON jobs(status, released_at);

CREATE TABLE responses (
  job_id INTEGER NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  mechanic_id INTEGER NOT NULL REFERENCES users(id),
  eta_minutes INTEGER NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  at TEXT NOT NULL,
  PRIMARY KEY (job_id, mechanic_id)
);

CREATE TABLE timeline (
  id INTEGER PRIMARY KEY,
  job_id INTEGER NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  status TEXT NOT NULL,
  note TEXT,
  at TEXT NOT NULL
);
CREATE INDEX timeline_job ON timeline(job_id, at);

CREATE TABLE messages (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  job_id INTEGER NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  sender_id INTEGER NOT NULL REFERENCES users(id),
  sender_role TEXT NOT NULL CHECK (sender_role IN ('OPERATOR', 'MECHANIC', 'ADMIN')),
  body TEXT NOT NULL,
  at TEXT NOT NULL
);
CREATE INDEX messages_job ON messages(job_id, id);

CREATE TABLE chat_seen (
  job_id INTEGER NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  seen_at TEXT NOT NULL,
  PRIMARY KEY (job_id, user_id)
);

CREATE TABLE positions (
  job_id INTEGER PRIMARY KEY REFERENCES jobs(id) ON DELETE CASCADE,
  latitude REAL NOT NULL,
  longitude REAL NOT NULL,
  accuracy_m INTEGER,
  at TEXT NOT NULL,
  received_at TEXT NOT NULL
);

-- Alerts meant for one mechanic (a match, the operator's choice); new jobs are found at read time.
CREATE TABLE alerts (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  job_id INTEGER NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  at TEXT NOT NULL
);
CREATE INDEX alerts_user ON alerts(user_id, at);
