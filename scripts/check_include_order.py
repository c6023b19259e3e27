#!/usr/bin/env python3
"""The library order, checked on includes.

Reads KAVRO_LIBRARY_ORDER from the top CMakeLists.txt of the tree and fails
(exit 1, one line per fault) when a library's sources or tests include a
header of a library after it. A sub-folder with a CMakeLists.txt of its own
(restore/window, spotserver/collector, ...) is a library of
its own, right after its folder's library: it may include its folder and
everything before it; its folder's library and its sibling sub-libraries may
not include it. A program's main.cpp in the folder's root and the folder's
tests/ may include the folder's sub-libraries as well (the program and its
tests link them).

Only includes that name a library folder are checked ("log/LogFields.h");
an include within a folder stays bare and is the folder's own.

Usage: check_include_order.py [<tree>]   (default: the tree this script is in)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.c')


def library_order(tree):
    with open(os.path.join(tree, 'CMakeLists.txt'), encoding='utf-8') as f:
        text = f.read()
    m = re.search(r'set\(\s*KAVRO_LIBRARY_ORDER\s+([^)]*)\)', text)
    if not m:
        raise SystemExit('check_include_order: no KAVRO_LIBRARY_ORDER in %s/CMakeLists.txt' % tree)
    return [w for w in re.sub(r'#[^\n]*', '', m.group(1)).split() if w]


def sub_libraries(tree, folder):
    """The sub-folders of a library folder that have a CMakeLists.txt of their own."""
    out = []
    root = os.path.join(tree, folder)
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        if dirpath != root and 'CMakeLists.txt' in filenames:
            out.append(os.path.relpath(dirpath, tree).replace(os.sep, '/'))
    return out


class Unit:
    """One library: a root folder of the order, or a sub-library in it."""

    def __init__(self, path, rank, parent=None):
        self.path = path      # "log", "restore/window"
        self.rank = rank      # its root folder's place in the order
        self.parent = parent  # the root folder of a sub-library


def units_of(tree, order):
    units = []
    for rank, folder in enumerate(order):
        if not os.path.isdir(os.path.join(tree, folder)):
            continue
        units.append(Unit(folder, rank))
        for sub in sub_libraries(tree, folder):
            units.append(Unit(sub, rank, folder))
    # The longest path first: a file belongs to its innermost library.
    units.sort(key=lambda u: -len(u.path))
    return units


def unit_of(units, path):
    for u in units:
        if path == u.path or path.startswith(u.path + '/'):
            return u
    return None


def may_include(source, source_path, target):
    """Whether a file of library `source` (at source_path) may include a header of `target`."""
    if target is source:
        return True
    if target.rank != source.rank:
        return target.rank < source.rank
    # Within one root folder: its library, its sub-libraries.
    if target.parent is None:
        return True  # a sub-library includes its folder's library
    if source.parent is None:
        # The folder's program (main.cpp at its root) and its tests link the
        # sub-libraries; the folder's library itself does not.
        rel = source_path[len(source.path) + 1:]
        return rel == 'main.cpp' or rel.startswith('tests/')
    return False  # sibling sub-libraries


def check(tree):
    order = library_order(tree)
    units = units_of(tree, order)
    roots = set(order)
    faults = []
    for root in order:
        top = os.path.join(tree, root)
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                full = os.path.join(dirpath, name)
                path = os.path.relpath(full, tree).replace(os.sep, '/')
                source = unit_of(units, path)
                with open(full, encoding='utf-8', errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        header = m.group(1)
                        if header.split('/', 1)[0] not in roots or '/' not in header:
                            continue
                        if os.path.exists(os.path.join(dirpath, header)):
                            continue  # a path below the including file's folder
                        target = unit_of(units, header)
                        if target is None or may_include(source, path, target):
                            continue
                        faults.append('%s:%d: includes "%s" of %s (#%d), after %s (#%d) in the library order'
                                      % (path, number, header, target.path, target.rank + 1, source.path,
                                         source.rank + 1) if target.rank != source.rank else
                                      '%s:%d: includes "%s" of the library %s, which %s does not link'
                                      % (path, number, header, target.path, source.path))
    return faults


def main(argv):
    tree = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = check(tree)
    for fault in faults:
        print(fault)
    if faults:
        print('%d include(s) against the library order (KAVRO_LIBRARY_ORDER in the top CMakeLists.txt). '
              'A lower library reaches a higher one only through a hooks struct or an interface.' % len(faults))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
