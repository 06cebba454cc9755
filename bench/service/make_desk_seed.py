#!/usr/bin/env python3
"""Writes a seed document for the desk benchmark: 10,000 jobs across the country in every status
(about a third still open, some cancelled with a fee still to invoice), 1,000 mechanics (or as many
as the first argument says; most verified and on duty, some waiting on verification, rejected or
suspended, a few giving a certificate number another profile gave) and one dispatcher with two-step
sign-in; with
--people, conversations on every job with a mechanic and a report on every tenth job; with --books,
200 operators, an owner with two-step sign-in, and the books behind the business figures: every
completed job closed out (most with a cost, every twentieth corrected), times to accept, card
payments (some refunded) and reviews."""
import csv
import json
import random
import sys
from pathlib import Path

HASH = "$argon2id$v=19$m=65536,t=2,p=1$AasEzMwTW59dD8KMmpnLgg$Zt6vJTUgmRh1wjMtwHFiNKBQVQVtp9X/nfhQP2uUfNU"
STATUSES = ["SUBMITTED"] * 20 + ["MATCHED"] * 5 + ["EN_ROUTE"] * 4 + ["IN_PROGRESS"] * 4 + ["COMPLETE"] * 55 + ["CANCELLED"] * 12


def main():
    # With --people, jobs with a mechanic carry a conversation and every tenth job a report.
    people = "--people" in sys.argv[1:]
    books = "--books" in sys.argv[1:]
    rng = random.Random(11)
    rows = csv.DictReader((Path(__file__).parents[2] / "service/data/airports.csv").open())
    airports = [r["ident"] for r in rows]
    users = [{"key": "op", "email": "bench-op@bench.test", "fullName": "Bench Operator", "role": "OPERATOR",
              "passwordHash": HASH},
             {"key": "desk", "email": "bench-desk@bench.test", "fullName": "Bench Dispatcher", "role": "ADMIN",
              "passwordHash": HASH, "totpSecret": "JBSWY3DPEHPK3PXP"}]
    if books:
        users.append({"key": "owner", "email": "bench-owner@bench.test", "fullName": "Bench Owner", "role": "OWNER",
                      "passwordHash": HASH, "totpSecret": "JBSWY3DPEHPK3PXP"})
        users += [{"key": f"op{i}", "email": f"bench-op{i}@bench.test", "fullName": f"Bench Operator {i}",
                   "role": "OPERATOR", "passwordHash": HASH} for i in range(200)]
    counts = [int(a) for a in sys.argv[1:] if a.isdigit()]
    mechanics = counts[0] if counts else 1000
    for i in range(mechanics):
        mechanic = {"certificateNumber": f"{3000000 + (i if i % 50 else i - 1)}", "homeBaseAirport": rng.choice(airports),
                    "serviceRadius": rng.choice(["100mi", "150mi", "250mi"]),
                    "verificationStatus": "PENDING" if i % 10 == 0 else "REJECTED" if i % 25 == 1 else "VERIFIED",
                    "idVerification": "VERIFIED", "isAvailable": i % 3 != 0}
        if i % 40 == 7:
            mechanic |= {"suspendedMinutesAgo": 60, "suspendedReason": "Bench suspension"}
        users.append({"key": f"m{i}", "email": f"bench-m{i}@bench.test", "fullName": f"Bench Mechanic {i}",
                      "role": "MECHANIC", "passwordHash": HASH, "mechanic": mechanic})
    contact = {"contactName": "Bench Operator", "contactPhone": "+1 303 555 0100", "contactEmail": "bench-op@bench.test"}
    jobs = []
    for i in range(10_000):
        status = rng.choice(STATUSES)
        job = {"operator": "op", "tail": f"N{10000 + i}", "airport": rng.choice(airports), "aircraft": "Cessna 172S",
               "issue": "Starter will not engage; battery checked good.",
               "urgency": rng.choice(["GROUNDED_NOW", "WITHIN_24H", "SCHEDULING_AHEAD"]), "matchMode": "FIRST",
               "budgetCents": rng.randrange(20000, 200000, 500), "status": status,
               "postedMinutesAgo": rng.randrange(0, 60 * 24 * 90), **contact}
        if status not in ("SUBMITTED", "CANCELLED"):
            job["mechanic"] = f"m{rng.randrange(1, 1000)}"
        if people and job.get("mechanic"):
            # The operator and the mechanic talk on every job that has one; every tenth job has a report.
            job["messages"] = [{"from": "op", "body": "It is at the north ramp.", "minutesAgo": job["postedMinutesAgo"] // 2},
                               {"from": job["mechanic"], "body": "On my way.", "minutesAgo": job["postedMinutesAgo"] // 3}]
        if people and i % 10 == 0:
            job["incidents"] = [{"from": "op", "category": rng.choice(["SAFETY", "CONDUCT", "PAYMENT", "OTHER"]),
                                 "description": "Something a dispatcher should look at on this job.",
                                 "minutesAgo": job["postedMinutesAgo"] // 4,
                                 "status": rng.choice(["OPEN", "ACKNOWLEDGED", "CLOSED", "CLOSED"]), "note": "Handled."}]
        if books:
            add_books(job, rng, i)
        if status == "CANCELLED" and i % 40 == 0:
            job["cancelFeeCents"] = 7500
            job["cancelledMinutesAgo"] = job["postedMinutesAgo"] // 2
        jobs.append(job)
    json.dump({"users": users, "jobs": jobs}, sys.stdout)


def add_books(job, rng, i):
    """What the business figures read: the operator, how soon a mechanic took the job, its payment,
    its completion record (with a correction now and then) and its review."""
    job["operator"] = f"op{rng.randrange(200)}"
    posted = job["postedMinutesAgo"]
    if job.get("mechanic"):
        job["matchedMinutesAgo"] = max(0, posted - rng.randrange(5, 600))
    if job["status"] != "COMPLETE":
        return
    closed = max(0, job["matchedMinutesAgo"] - rng.randrange(60, 2000))
    money = {} if i % 9 == 0 else {"labourCents": rng.randrange(10000, 150000, 100),
                                   "partsCents": rng.randrange(0, 80000, 100)}
    kind = rng.choice(["", "", "", "ANNUAL", "HUNDRED_HOUR", "PROGRESSIVE"])
    first = {"key": "first", "summary": "Replaced the starter; ran up and checked.", "inspectionType": kind,
             "minutesAgo": closed, **money}
    job["records"] = [first]
    if i % 20 == 0 and money:
        job["records"].append({"summary": "Corrected the labour.", "inspectionType": kind, "supersedes": "first",
                               "correctionReason": "Labour was short.", "minutesAgo": max(0, closed - 30),
                               "labourCents": money["labourCents"] + 5000, "partsCents": money["partsCents"]})
    if i % 3 != 0:
        job["paymentStatus"] = "REFUNDED" if i % 31 == 0 else "PAID"
        job["paidMinutesAgo"] = max(0, closed - rng.randrange(10, 600))
    if i % 4 == 0:
        job["review"] = {"rating": rng.randrange(3, 6), "minutesAgo": max(0, closed - 700)}


if __name__ == "__main__":
    main()
