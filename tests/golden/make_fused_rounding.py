#!/usr/bin/env python3
"""Writes the golden case tests/golden/fused_rounding and its expected b.UNF.

One node with two free degrees of freedom, two elements listed at it (slot 1
adds, slot 2 subtracts) and a prescribed value on each degree of freedom. The
right-hand side of each equation is, in real64 with every operation rounded
on its own:

    sum = 0
    sum = sum + (+1 * force1) * direction1[k]
    sum = sum + (-1 * force2) * direction2[k]
    rhs = load[k] - sum
    rhs = rhs + value[k] * displacement[k]

The expected values are computed here with exact rational arithmetic and one
correct rounding to the nearest real64 after each operation. The inputs are
chosen so that a fused multiply-add (one rounding for a * b + c) gives a
different result at both additions of a product, for both equations: a build
that contracts them into fused multiply-adds writes another b.UNF.
"""
import os
import struct
from fractions import Fraction as Q

HERE = os.path.dirname(os.path.abspath(__file__))
CASE = os.path.join(HERE, "fused_rounding")
EXPECTED = os.path.join(HERE, "fused_rounding_b.UNF")

DOFS = 2
# Real32 inputs are read from text: the values are exact in real32.
loads = [2.5, -1.25]
values = [1.5, 0.75]
# Real64 inputs go in binary: exactly these doubles.
force1, direction1 = 3.0, [0.1, 0.2]
force2, direction2 = 7.0, [0.3, 0.6]
displacements = [0.9, 0.9]


def rounded(x: Q) -> Q:
    """x rounded to the nearest real64, ties to even (Python's int / int)."""
    return Q(x.numerator / x.denominator)


def rhs_of(k: int, fused: bool) -> Q:
    def add_product(acc: Q, a: Q, b: Q) -> Q:
        return rounded(acc + a * b) if fused else rounded(acc + rounded(a * b))

    total = Q(0)
    total = add_product(total, Q(1) * Q(force1), Q(direction1[k]))
    total = add_product(total, Q(-1) * Q(force2), Q(direction2[k]))
    rhs = rounded(Q(loads[k]) - total)
    return add_product(rhs, Q(values[k]), Q(displacements[k]))


def record(data: bytes) -> bytes:
    """One sequential binary record: the length, the data, the length."""
    return struct.pack("<i", len(data)) + data + struct.pack("<i", len(data))


def element(direction, force) -> bytes:
    fields = struct.pack("<%dd" % DOFS, *direction)
    fields += struct.pack("<6d", 0.0, 0.0, 0.0, force, 0.0, 0.0)
    fields += struct.pack("<if", 0, 0.0)
    return fields + bytes(4 * (8 * DOFS + 56) - len(fields))


def write(name: str, data: bytes) -> None:
    with open(os.path.join(CASE, name), "wb") as f:
        f.write(data)


def main() -> None:
    separate = [rhs_of(k, False) for k in range(DOFS)]
    # Each product addition on its own must change under fusion, else the
    # case would not notice a build that fuses only one of them.
    for k in range(DOFS):
        total = rounded(Q(force1) * Q(direction1[k]))
        assert rounded(total + rounded(-Q(force2) * Q(direction2[k]))) != rounded(
            total - Q(force2) * Q(direction2[k])), k
        assert separate[k] != rhs_of(k, True), k
        base = rounded(Q(loads[k]) - rounded(total + rounded(-Q(force2) * Q(direction2[k]))))
        assert rounded(base + rounded(Q(values[k]) * Q(displacements[k]))) != rounded(
            base + Q(values[k]) * Q(displacements[k])), k
    for v in loads + values:
        assert struct.unpack("<f", struct.pack("<f", v))[0] == v

    os.makedirs(CASE, exist_ok=True)
    lines = [
        "1 0 1 0 %d 2 0" % DOFS,
        "1 " + " ".join(repr(v) for v in values),
        "0 0 0 0 0",
        "30*0.0 5*0",
        "0 0.0 0 0 0 0.0",
        "%d" % DOFS,
        "0 1 0 0 0.0 0.0 0",
    ] + ["golden case line %d" % i for i in range(1, 8)]
    write("COMNEL.DAT", "".join(line + "\r\n" for line in lines).encode())
    write("TEMP.DAT", b"1\r\n")
    write("1.unf", ("1 0 0 0\r\n" + " ".join(repr(v) for v in loads) + "\r\n").encode())
    write("nei.unf", record(struct.pack("<2i", 1, 2)))
    write("el.unf", element(direction1, force1) + element(direction2, force2))
    write("u.UNF", record(struct.pack("<%dd" % DOFS, *displacements)))
    write("b.UNF", record(b""))
    with open(EXPECTED, "wb") as f:
        f.write(record(b"".join(struct.pack("<d", float(x)) for x in separate)))
    for k in range(DOFS):
        print("rhs %d: %r (fused: %r)" % (k + 1, float(separate[k]), float(rhs_of(k, True))))


if __name__ == "__main__":
    main()
