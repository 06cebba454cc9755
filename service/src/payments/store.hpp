#pragma once
// The SQL of card payments: checkouts (single-use links kept as hashes), the payment of a job
// and its refund, and the job's payment status.

#include <cstdint>
#include <optional>
#include <string>

#include "core/db.hpp"
#include "payments/payments.hpp"

namespace umbra::payments::store {

// Opens a checkout for the job, closing any open one as REPLACED, so a job has one open checkout.
void open_checkout(db::Conn& db, std::int64_t job_id, const std::string& token_hash, std::int64_t amount_cents,
                   const std::string& now, const std::string& expires_at);
struct Checkout {
  std::int64_t id, job_id, amount_cents;
  std::string expires_at;
  std::optional<std::string> closed_at;
};
std::optional<Checkout> checkout(db::Conn& db, const std::string& token_hash);
// Closes an open, unexpired checkout with `outcome`; false when it was closed or expired already.
bool close_checkout(db::Conn& db, std::int64_t checkout_id, const std::string& outcome, const std::string& now);
// Closes every open checkout of the job as VOID.
void void_checkouts(db::Conn& db, std::int64_t job_id, const std::string& now);

// Marks an unpaid, uncancelled job PAID and records the payment; false when it was not payable.
// `held_for` names the mechanic when their payouts are not ready, so their share is held.
bool record_payment(db::Conn& db, std::int64_t job_id, const Split& split, const std::string& now,
                    std::optional<std::int64_t> held_for);
// Stamps the job's payment refunded.
void record_refund(db::Conn& db, std::int64_t job_id, const std::string& now);

// Whether the mechanic's payouts are set up to receive card money now.
bool payouts_ready(db::Conn& db, std::int64_t mechanic_id);
// Releases the card money held for the mechanic; call it in the same transaction that makes their
// payouts ready. Gives the number of payments released.
int release_held(db::Conn& db, std::int64_t mechanic_id, const std::string& now);

}  // namespace umbra::payments::store
