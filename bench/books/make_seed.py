#!/usr/bin/env python3
"""A seed for the books benchmark: one operator and one mechanic with N closed-out jobs (default 500)
on a dozen aircraft, costed and uncosted, paid, refunded and unpaid, with a directive on every tenth."""
import json
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 500
users = [
    {"key": "o", "email": "bench-op@bench.test", "fullName": "Bench Operator", "role": "OPERATOR",
     "password": "demo-password-1!"},
    {"key": "m", "email": "bench-mech@bench.test", "fullName": "Bench Mechanic", "role": "MECHANIC",
     "password": "demo-password-1!",
     "mechanic": {"certificateNumber": "B1234567", "homeBaseAirport": "KAPA", "payouts": "ready"}},
]
types = ["", "ANNUAL", "HUNDRED_HOUR", "PROGRESSIVE"]
jobs = []
for i in range(n):
    record = {"minutesAgo": 60 * (i + 1), "summary": f"Bench work {i}", "inspectionType": types[i % 4],
              "aircraftTimeInService": 1000 + i}
    if i % 7 != 0:
        record["labourCents"] = 10000 + 37 * i
        record["partsCents"] = 2500 + i
    if i % 10 == 0:
        record["adCompliance"] = [{"adNumber": f"2024-{i % 50:02d}-01", "recurring": True,
                                   "nextDueDaysFromNow": 30 - i % 60, "nextDueAtHours": str(1100 + i)}]
    jobs.append({"operator": "o", "mechanic": "m", "tail": f"N{100 + i % 12}BK", "airport": "KAPA",
                 "aircraft": "Cessna 172S", "issue": "Bench", "contactName": "Bench", "contactPhone": "1",
                 "contactEmail": "bench-op@bench.test", "operatorName": "Bench Air, Inc.",
                 "status": "COMPLETE", "closedOut": True, "postedMinutesAgo": 60 * (i + 2),
                 "budgetCents": 12000 + 37 * i,
                 "paymentStatus": ["PAID", "UNPAID", "REFUNDED"][i % 3], "records": [record]})
json.dump({"users": users, "jobs": jobs}, sys.stdout)
