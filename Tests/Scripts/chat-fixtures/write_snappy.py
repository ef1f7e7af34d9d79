#!/usr/bin/python3
"""Writes buffers compressed by libsnappy (python3-snappy), each NAME.snappy beside NAME.raw."""
import os
import random
import sys

import snappy

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rng = random.Random(7)
buffers = {
    "empty": b"",
    "random": bytes(rng.getrandbits(8) for _ in range(5000)),
    "repetitive": b"the quick brown fox " * 400,
    # Runs shorter than their copies: each copy overlaps the bytes it produces.
    "overlapping": b"a" * 3000 + b"ab" * 1500 + b"abc" * 1000,
    "mixed": b"".join(bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 80))) * rng.randint(1, 30)
                      for _ in range(60)),
}
for name, raw in buffers.items():
    with open(os.path.join(out, name + ".raw"), "wb") as f:
        f.write(raw)
    with open(os.path.join(out, name + ".snappy"), "wb") as f:
        f.write(snappy.compress(raw))
