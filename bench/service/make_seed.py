#!/usr/bin/env python3
"""Writes a seed document for the service benchmark: 200 verified mechanics on duty around
Denver, 1,000 open jobs at airports within 300 miles, and one matched job for the messages run."""
import csv
import json
import math
import random
import sys
from pathlib import Path

HASH = "$argon2id$v=19$m=65536,t=2,p=1$AasEzMwTW59dD8KMmpnLgg$Zt6vJTUgmRh1wjMtwHFiNKBQVQVtp9X/nfhQP2uUfNU"
HOME = (39.5701, -104.8490)  # KAPA


def miles(a, b):
    la1, lo1, la2, lo2 = map(math.radians, (a[0], a[1], b[0], b[1]))
    h = math.sin((la2 - la1) / 2) ** 2 + math.cos(la1) * math.cos(la2) * math.sin((lo2 - lo1) / 2) ** 2
    return 2 * 3958.7613 * math.asin(min(1, math.sqrt(h)))


def main():
    rng = random.Random(7)
    rows = csv.DictReader((Path(__file__).parents[2] / "service/data/airports.csv").open())
    near = [r["ident"] for r in rows if miles(HOME, (float(r["latitude"]), float(r["longitude"]))) < 300]
    users = [{"key": "op", "email": "bench-op@bench.test", "fullName": "Bench Operator", "role": "OPERATOR",
              "passwordHash": HASH}]
    for i in range(200):
        users.append({"key": f"m{i}", "email": f"bench-m{i}@bench.test", "fullName": f"Bench Mechanic {i}",
                      "role": "MECHANIC", "passwordHash": HASH,
                      "mechanic": {"certificateNumber": f"{3000000 + i}", "homeBaseAirport": rng.choice(near),
                                   "serviceRadius": "250mi", "verificationStatus": "VERIFIED",
                                   "idVerification": "VERIFIED", "isAvailable": True}})
    users[1]["mechanic"]["homeBaseAirport"] = "KAPA"
    contact = {"contactName": "Bench Operator", "contactPhone": "+1 303 555 0100", "contactEmail": "bench-op@bench.test"}
    jobs = [{"operator": "op", "tail": f"N{1000 + i}B", "airport": rng.choice(near), "aircraft": "Cessna 172S",
             "issue": "Starter will not engage; battery checked good.",
             "urgency": rng.choice(["GROUNDED_NOW", "WITHIN_24H", "SCHEDULING_AHEAD"]),
             "matchMode": rng.choice(["FIRST", "CHOOSE"]), "budgetCents": rng.randrange(20000, 200000, 500),
             "postedMinutesAgo": rng.randrange(0, 600), **contact} for i in range(1000)]
    jobs.append({"operator": "op", "tail": "N999BM", "airport": "KAPA", "aircraft": "Pilatus PC-12",
                 "issue": "Door seal.", "status": "MATCHED", "mechanic": "m0", "postedMinutesAgo": 30, **contact})
    json.dump({"users": users, "jobs": jobs}, sys.stdout)


if __name__ == "__main__":
    main()
