"""Reference CSV/TSV reading and writing with Python's csv module, for the table tests.

Records are exchanged as text: one record per line, each field as 'x' + its bytes in hex,
fields separated by blanks.
  read FILE csv|tsv            print the records of FILE (strict quoting rules)
  write FILE csv|tsv RECORDS   write the records listed in the file RECORDS to FILE
"""
import csv
import sys


def encode(records):
    return "\n".join(" ".join("x" + f.encode("utf-8", "surrogateescape").hex() for f in r) for r in records)


def decode(text):
    records = []
    for line in text.split("\n"):
        if line == "":
            continue
        records.append([bytes.fromhex(f[1:]).decode("utf-8", "surrogateescape") for f in line.split(" ")])
    return records


def delimiter(kind):
    return "\t" if kind == "tsv" else ","


def main():
    mode, path, kind = sys.argv[1], sys.argv[2], sys.argv[3]
    if mode == "read":
        with open(path, newline="", encoding="utf-8", errors="surrogateescape") as f:
            records = list(csv.reader(f, delimiter=delimiter(kind), strict=True))
        sys.stdout.write(encode(records))
    elif mode == "write":
        with open(sys.argv[4], encoding="utf-8") as f:
            records = decode(f.read())
        with open(path, "w", newline="", encoding="utf-8", errors="surrogateescape") as f:
            csv.writer(f, delimiter=delimiter(kind)).writerows(records)
    else:
        sys.exit("unknown mode " + mode)


main()
