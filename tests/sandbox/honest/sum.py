#!/usr/bin/python3
# An honest solution in Python 3: the sum of the two numbers in input.txt.
import tempfile

with open("input.txt") as source:
    a, b = map(int, source.read().split())
# As many scripts do: a scratch file, in the folder TMPDIR names.
with tempfile.TemporaryFile() as scratch:
    scratch.write(b"x")
with open("output.txt", "w") as target:
    print(a + b, file=target)
