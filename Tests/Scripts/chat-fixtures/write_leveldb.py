#!/usr/bin/python3
"""Writes LevelDB folders through plyvel (Debian's libleveldb) for the differential tests of the LevelDB
readers, each with state.json: the key -> value pairs that plyvel iterates once everything is written, the key
in hex and the value as the SHA-1 of its bytes (in hex).

  compressed/  tables with Snappy blocks, then a log
  plain/       tables without compression, then a log
  log-only/    one log and nothing else, for the exact sequence numbers
"""
import hashlib
import json
import os
import random
import shutil
import sys

import plyvel

out = sys.argv[1]


def state(db):
    return {key.hex(): hashlib.sha1(value).hexdigest() for key, value in db.iterator()}


def finish(db, path):
    """Closes the folder, keeping only LevelDB's own files and the state plyvel iterates."""
    expected = state(db)
    db.close()
    for leftover in ("LOCK", "LOG", "LOG.old"):
        if os.path.exists(os.path.join(path, leftover)):
            os.remove(os.path.join(path, leftover))
    with open(os.path.join(path, "state.json"), "w") as f:
        json.dump(expected, f, indent=0, sort_keys=True)


def write(name, compression):
    path = os.path.join(out, name)
    shutil.rmtree(path, ignore_errors=True)
    rng = random.Random(name)
    db = plyvel.DB(path, create_if_missing=True, compression=compression, block_size=1024)
    # Puts, deletes, batches, and values over 32 KiB that span log blocks and table blocks.
    for i in range(60):
        db.put(b"key-%03d" % i, b"value %d " % i * rng.randint(1, 20))
    with db.write_batch() as batch:
        for i in range(0, 60, 3):
            batch.delete(b"key-%03d" % i)
        batch.put(b"batch-a", b"A" * 100)
        batch.put(b"batch-b", bytes(rng.getrandbits(8) for _ in range(300)))
    db.put(b"big-table", bytes(rng.getrandbits(8) for _ in range(33 * 1024)))
    db.put(b"", b"empty key")
    db.put(b"empty value", b"")
    # Into a table: the memtable goes to level 0.
    db.compact_range()
    db.put(b"key-001", b"newer in the log")
    db.delete(b"key-002")
    db.put(b"big-log", (b"0123456789abcdef" * 2048) + bytes(rng.getrandbits(8) for _ in range(2000)))
    with db.write_batch() as batch:
        batch.put(b"log-batch-1", b"one")
        batch.delete(b"batch-a")
        batch.put(b"log-batch-2", b"two")
    finish(db, path)


def write_log_only():
    path = os.path.join(out, "log-only")
    shutil.rmtree(path, ignore_errors=True)
    db = plyvel.DB(path, create_if_missing=True)
    # Sequences 1, then 2 to 4 (put, delete, put), then 5.
    db.put(b"a", b"1")
    with db.write_batch() as batch:
        batch.put(b"b", b"2")
        batch.delete(b"a")
        batch.put(b"c", b"3" * 40000)
    db.put(b"b", b"4")
    finish(db, path)


os.makedirs(out, exist_ok=True)
write("compressed", "snappy")
write("plain", None)
write_log_only()
