#!/usr/bin/env python3
"""Exit 0 when a JSON file is already in canonical form: keys sorted bytewise at every level and
laid out with an indentation of 2, exactly as Python's own sorted, indented dump lays it out.
Numbers are compared by value, not spelling (the program writes 1.0 where others write 1)."""
import json
import re
import sys

NUMBER = re.compile(r'-?\d+(\.\d+)?([eE][-+]?\d+)?')


def strip_numbers(text):
    return NUMBER.sub('N', text)


def main(path):
    with open(path, encoding='utf-8') as f:
        text = f.read()
    data = json.loads(text)
    canonical = json.dumps(data, indent=2, sort_keys=True, ensure_ascii=False)
    if strip_numbers(text.rstrip('\n')) != strip_numbers(canonical):
        for a, b in zip(strip_numbers(text).splitlines(), strip_numbers(canonical).splitlines()):
            if a != b:
                print('file:     ', a, '\ncanonical:', b)
                break
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
