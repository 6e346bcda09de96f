#!/usr/bin/env python3
"""Writes the binary files of the bundled example case examples/plate.

Four nodes with two degrees of freedom each; node 1 is fixed. The text files
(COMNEL.DAT, TEMP.DAT, 3.unf) are kept as they are in the repository; this
script writes nei.unf, el.unf, u.UNF and the old b.UNF.

    python3 make_plate.py [DIR]    # into DIR (created when missing), else examples/plate
"""
import os
import struct
import sys

HERE = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "plate")
os.makedirs(HERE, exist_ok=True)
NODES, DOFS, SLOTS = 4, 2, 4


def record(data: bytes) -> bytes:
    """One sequential binary record: the length, the data, the length."""
    return struct.pack("<i", len(data)) + data + struct.pack("<i", len(data))


def column_major(rows):
    """Node index fastest: column 1 of every node, then column 2, ..."""
    return [rows[n][c] for c in range(len(rows[0])) for n in range(len(rows))]


# Element numbers listed at each node, slot 1 first.
slots = [
    [1, 2, 0, 0],  # node 1: fixed, nothing is summed
    [1, 3, 0, 0],  # node 2
    [2, 4, 3, 0],  # node 3: element 4 is inactive
    [0, 2, 7, 0],  # node 4: element 7 lies beyond the file
]
# direction, force, state for each element.
elements = [
    ((1.0, 0.0), 10.0, 0),
    ((0.6, 0.8), 5.0, 0),
    ((0.0, 1.0), -4.0, 1),
    ((1.0, 1.0), 100.0, -1),
]
displacements = [[0.0, 0.0], [0.0, 0.0], [0.0, 0.0], [0.25, 0.0]]

record_bytes = 4 * (8 * DOFS + 56)
with open(os.path.join(HERE, "nei.unf"), "wb") as f:
    f.write(record(struct.pack("<%di" % (NODES * SLOTS), *column_major(slots))))
with open(os.path.join(HERE, "el.unf"), "wb") as f:
    for direction, force, state in elements:
        fields = struct.pack("<2d", *direction)
        fields += struct.pack("<6d", 0.0, 0.0, 0.0, force, 0.0, 0.0)
        fields += struct.pack("<if", state, 0.0)
        f.write(fields + bytes(record_bytes - len(fields)))
with open(os.path.join(HERE, "u.UNF"), "wb") as f:
    f.write(record(struct.pack("<%dd" % (NODES * DOFS), *column_major(displacements))))
with open(os.path.join(HERE, "b.UNF"), "wb") as f:
    f.write(record(b""))
