-- Accounts, sessions, second-step sign-in, e-mail links and the outbox.
CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  full_name TEXT NOT NULL,
  role TEXT NOT NULL CHECK (role IN ('OPERATOR', 'MECHANIC', 'ADMIN', 'OWNER')),
  password_hash TEXT NOT NULL,
  phone TEXT,
  email_confirmed_at TEXT,
  totp_secret TEXT,
  totp_pending_secret TEXT,
  totp_last_step INTEGER,
  mfa_enabled_at TEXT,
  failed_logins INTEGER NOT NULL DEFAULT 0,
  locked_until TEXT,
  created_at TEXT NOT NULL,
  deleted_at TEXT
);

CREATE TABLE mechanics (
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  certificate_number TEXT NOT NULL,
  is_ia INTEGER NOT NULL DEFAULT 0,
  ia_expires_at TEXT,
  ratings TEXT NOT NULL DEFAULT '',
  home_base TEXT NOT NULL,
  service_radius TEXT,
  years_experience INTEGER NOT NULL DEFAULT 0,
  insurance_carrier TEXT,
  insurance_policy_number TEXT,
  insurance_expires_at TEXT,
  insurance_notes TEXT,
  verification_status TEXT NOT NULL DEFAULT 'PENDING',
  id_verification TEXT NOT NULL DEFAULT 'UNVERIFIED',
  payouts TEXT NOT NULL DEFAULT 'not_started',
  is_available INTEGER NOT NULL DEFAULT 0,
  notify_email INTEGER NOT NULL DEFAULT 0,
  quiet_start INTEGER,
  quiet_end INTEGER,
  quiet_tz TEXT
);

CREATE TABLE sessions (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL UNIQUE,
  label TEXT NOT NULL,
  created_at TEXT NOT NULL,
  last_seen_at TEXT NOT NULL,
  revoked_at TEXT
);
CREATE INDEX sessions_user ON sessions(user_id);

CREATE TABLE mfa_challenges (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL UNIQUE,
  expires_at TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  used_at TEXT
);

CREATE TABLE recovery_codes (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  code_hash TEXT NOT NULL,
  used_at TEXT
);
CREATE INDEX recovery_codes_user ON recovery_codes(user_id);

-- Single-use links sent by e-mail: purpose 'confirm' or 'reset'.
CREATE TABLE email_links (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  purpose TEXT NOT NULL CHECK (purpose IN ('confirm', 'reset')),
  token_hash TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  used_at TEXT
);

-- Mail the service would send; a later delivery step reads it.
CREATE TABLE outbox (
  id INTEGER PRIMARY KEY,
  to_email TEXT NOT NULL,
  subject TEXT NOT NULL,
  body TEXT NOT NULL,
  created_at TEXT NOT NULL,
  sent_at TEXT
);

CREATE TABLE human_proofs (
  token_hash TEXT PRIMARY KEY,
  action TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  used_at TEXT
);

-- Answers of writes sent with an Idempotency-Key, kept so a replay returns the first answer.
CREATE TABLE idempotency (
  user_id INTEGER NOT NULL,
  key TEXT NOT NULL,
  request_hash TEXT NOT NULL,
  status INTEGER NOT NULL,
  response TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (user_id, key)
);

CREATE TABLE airports (
  ident TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  place TEXT,
  latitude REAL NOT NULL,
  longitude REAL NOT NULL
);
