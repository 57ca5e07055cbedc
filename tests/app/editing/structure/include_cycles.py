#!/usr/bin/env python3
"""Fails when the #include graph of app/ and framework/ has a loop through a file of app/editing/.

A node is a component: a header with the sources that implement it. A source file with a header of its
own stem belongs to that header; a source file without one belongs to every header of its folder that it
includes and whose functions it defines. An edge runs from a component to the component of every project
header one of its files includes. Editing is a room above the scene, the entities, the project and the
shell's services: it may include them, they may not include it back through any chain.
Usage: include_cycles.py <repository root> [folder prefix, default app/editing/]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"((?:app|framework)/[^"]+)"', re.M)
# Names a header declares as functions: "... name(...);" on a line of its own (no body).
DECLARED = re.compile(r"^[A-Za-z_][\w:<>,\s\*&]*?\b(\w+)\s*\([^;{]*\)\s*(?:const\s*)?;", re.M)


def stem(path):
    return os.path.splitext(path)[0]


def read(root, rel):
    with open(os.path.join(root, rel), errors="replace") as f:
        return f.read()


def components(root):
    """Maps every file (relative path) to the component stems it belongs to."""
    files = []
    for top in ("app", "framework"):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if name.endswith((".h", ".cpp")):
                    files.append(os.path.relpath(os.path.join(folder, name), root))
    headers = {f for f in files if f.endswith(".h")}
    owner = {}
    for f in files:
        if f.endswith(".h") or stem(f) + ".h" in headers:
            owner[f] = {stem(f)}
            continue
        text = read(root, f)
        folder = os.path.dirname(f)
        implemented = set()
        for h in INCLUDE.findall(text):
            if os.path.dirname(h) != folder or h not in headers:
                continue
            names = set(DECLARED.findall(read(root, h)))
            if any(re.search(r"^[^\s/#].*\b" + re.escape(n) + r"\s*\(", text, re.M) for n in names):
                implemented.add(stem(h))
        owner[f] = implemented or {stem(f)}
    return files, owner


def graph(root):
    files, owner = components(root)
    edges = {}
    for f in files:
        targets = {stem(h) for h in INCLUDE.findall(read(root, f))}
        for node in owner[f]:
            edges.setdefault(node, set()).update(t for t in targets if t != node)
    for targets in list(edges.values()):
        for t in targets:
            edges.setdefault(t, set())
    return edges


def loops(edges):
    """Strongly connected groups of two or more components (Tarjan, without recursion)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges[child]))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    found.append(sorted(group))
    return found


def main():
    root = sys.argv[1]
    prefix = sys.argv[2] if len(sys.argv) > 2 else "app/editing/"
    edges = graph(root)
    bad = [g for g in loops(edges) if any(n.startswith(prefix) for n in g)]
    for group in bad:
        members = set(group)
        print("include loop through " + prefix + ":")
        for node in group:
            inside = sorted(t for t in edges[node] if t in members)
            print("  " + node + " -> " + ", ".join(inside))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
