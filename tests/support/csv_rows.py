#!/usr/bin/env python3
# The rows of the CSV table on standard input as Python's csv module reads them, printed as
# one JSON array of arrays of cells: csv_rows.py DELIMITER (',', ';' or 'tab'). Bytes are
# read as Latin-1, so that every byte, UTF-8 or not, comes back as itself.
import csv
import io
import json
import sys

delimiter = "\t" if sys.argv[1] == "tab" else sys.argv[1]
text = sys.stdin.buffer.read().decode("latin-1")
print(json.dumps(list(csv.reader(io.StringIO(text, newline=""), delimiter=delimiter))))
