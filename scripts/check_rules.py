#!/usr/bin/env python3
"""Rules of docs/architecture.md, checked on the sources.

  sqlite         No code outside Utils/db calls sqlite3_*. The benchmarks
                 (bench/) make their generated logs around the layer. A test
                 (a file below a tests/ folder, or of fuzz/) calls, on any
                 handle, the statement statistics only, and anything on a
                 raw connection of its own: a handle it opened with
                 sqlite3_open* and the statements it prepared on one.
  backend-boxes  Back-end code shows no box: no MSG( in a back-end file,
                 as scripts/check_backend_includes.py finds them (a source
                 of the drivers' folder, the one that declares TBackEnd;
                 the sources of a class derived from TBackEnd; those of
                 code that reports through ReportBackEndFailure).
  utils-topics   Utils' own order of topic folders, read from
                 docs/architecture.md ("core < settings < db, net, media <
                 station"): a topic folder includes only folders before it;
                 folders of one rank include nothing of each other. Utils'
                 tests include any of them.

Comments and string literals do not count. Fails (exit 1, one line per
fault) when a rule is broken. scripts/ (the tooling and its fixtures),
hidden folders and build trees are not read.

Usage: check_rules.py <rule>|all [<tree>]   (default: the tree this script is in)
"""
import os
import re
import sys

SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.c')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


# Comments, raw strings, strings and character literals (not a digit
# separator: 1'000).
LITERALS = re.compile(r'//[^\n]*|/\*.*?(?:\*/|\Z)|(?<!\w)R"([^(\s]*)\(.*?(?:\)\1"|\Z)|"(?:\\.|[^"\\\n])*"?|'
                      r"(?<!\w)'(?:\\.|[^'\\\n])*'?", re.S)


def strip_code(text):
    """The text with comments and string and character literals blanked
    (newlines kept, so line numbers stay)."""
    return LITERALS.sub(lambda m: re.sub(r'[^\n]', ' ', m.group(0)), text)


def line_of(text, pos):
    return text.count('\n', 0, pos) + 1


def sources(tree):
    """Every C and C++ source of the tree, as (path relative to the tree, full path)."""
    for dirpath, dirnames, filenames in os.walk(tree):
        rel_dir = os.path.relpath(dirpath, tree).replace(os.sep, '/')
        dirnames[:] = sorted(d for d in dirnames if not d.startswith('.') and not (rel_dir == '.' and d == 'scripts')
                             and not os.path.exists(os.path.join(dirpath, d, 'CMakeCache.txt')))
        for name in sorted(filenames):
            if name.endswith(SOURCE_SUFFIXES):
                full = os.path.join(dirpath, name)
                yield os.path.relpath(full, tree).replace(os.sep, '/'), full


def read(full):
    with open(full, encoding='utf-8', errors='replace') as f:
        return f.read()


# --- sqlite ---------------------------------------------------------------

SQLITE_CALL = re.compile(r'\b(sqlite3_\w+)\s*\(')
# What a test may ask of any handle: the statements' work.
STATEMENT_STATISTICS = {'sqlite3_stmt_status', 'sqlite3_next_stmt', 'sqlite3_trace_v2', 'sqlite3_db_status', 'sqlite3_status',
                        'sqlite3_status64', 'sqlite3_stmt_scanstatus', 'sqlite3_stmt_scanstatus_v2',
                        'sqlite3_stmt_scanstatus_reset'}
OPENS = re.compile(r'\bsqlite3_open(?:_v2|16)?\s*\(')
PREPARES = re.compile(r'\bsqlite3_prepare(?:_v2|_v3|16|16_v2|16_v3)?\s*\(')


def call_arguments(code, open_paren):
    """The top-level arguments of the call whose "(" is at open_paren."""
    depth, start, args = 0, open_paren + 1, []
    for j in range(open_paren, len(code)):
        ch = code[j]
        if ch in '([{':
            depth += 1
        elif ch in ')]}':
            depth -= 1
            if depth == 0:
                args.append(code[start:j].strip())
                return args
        elif ch == ',' and depth == 1:
            args.append(code[start:j].strip())
            start = j + 1
    return args


def address_names(code, pattern, first_of=None):
    """The names handed as "&name" to the calls of `pattern` (whose first
    argument is one of `first_of`, when given)."""
    names = set()
    for m in pattern.finditer(code):
        args = call_arguments(code, m.end() - 1)
        if first_of is not None and (not args or args[0] not in first_of):
            continue
        for a in args:
            a = a.replace(' ', '')
            if re.fullmatch(r'&\w+', a):
                names.add(a[1:])
    return names


def is_test(path):
    return '/tests/' in '/' + path or path.startswith('fuzz/')


def check_sqlite(tree):
    faults = []
    for path, full in sources(tree):
        if path.startswith('Utils/db/') or path.startswith('bench/'):
            continue
        text = read(full)
        if 'sqlite3_' not in text:
            continue
        code = strip_code(text)
        calls = list(SQLITE_CALL.finditer(code))
        if not calls:
            continue
        raw = set()
        if is_test(path):
            raw = address_names(code, OPENS)
            raw |= address_names(code, PREPARES, raw)
        for m in calls:
            name = m.group(1)
            if is_test(path):
                if name in STATEMENT_STATISTICS or OPENS.match(m.group(0)):
                    continue
                args = call_arguments(code, m.end() - 1)
                if args and args[0] in raw:
                    continue
                why = 'a test asks a handle of the layer only for statement statistics'
            else:
                why = 'only Utils/db calls SQLite'
            faults.append('%s:%d: calls %s: %s (Utils/db/SqliteStatement.h has the statements, functions and handle '
                          'helpers)' % (path, line_of(code, m.start()), name, why))
    return faults


# --- backend-boxes --------------------------------------------------------

# MSG( and ::MSG(, not a member's or another namespace's MSG.
BOX = re.compile(r'(?:(?<![\w:.>])|(?<![\w>])::)MSG\s*\(')


def check_backend_boxes(tree):
    # The back-end files as the include check finds them: one definition.
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import check_backend_includes

    faults = []
    for path, why in sorted(check_backend_includes.Tree(tree).back_end_files().items()):
        code = strip_code(read(os.path.join(tree, path)))
        for m in BOX.finditer(code):
            faults.append('%s:%d: shows a box (MSG) in back-end code (%s): report through the base (ReportFailure, ReportBackEndFailure)'
                          % (path, line_of(code, m.start()), why))
    return faults


# --- utils-topics ---------------------------------------------------------

TOPIC_ORDER = re.compile(r'Utils/ keeps its own order of topic folders,\s*`([^`]+)`')


def utils_topic_ranks(tree):
    with open(os.path.join(tree, 'docs', 'architecture.md'), encoding='utf-8') as f:
        m = TOPIC_ORDER.search(f.read())
    if not m:
        raise SystemExit('check_rules: no order of Utils\' topic folders in %s/docs/architecture.md' % tree)
    ranks = {}
    for rank, group in enumerate(m.group(1).split('<')):
        for folder in group.split(','):
            if folder.strip():
                ranks[folder.strip()] = rank
    return ranks


def check_utils_topics(tree):
    ranks = utils_topic_ranks(tree)
    order = ' < '.join(', '.join(f for f in ranks if ranks[f] == r) for r in sorted(set(ranks.values())))
    faults = []
    for path, full in sources(tree):
        parts = path.split('/')
        if parts[0] != 'Utils' or len(parts) < 3 or parts[1] == 'tests':
            continue
        topic = parts[1]
        if topic not in ranks:
            faults.append('%s: Utils/%s is not in the order of Utils\' topic folders (%s, docs/architecture.md)'
                          % (path, topic, order))
            continue
        code = read(full)
        for m in INCLUDE.finditer(code):
            target = m.group(1).split('/')
            if len(target) < 3 or target[0] != 'Utils' or target[1] == topic or target[1] not in ranks:
                continue
            if ranks[target[1]] < ranks[topic]:
                continue
            how = 'of the same rank' if ranks[target[1]] == ranks[topic] else 'after it'
            faults.append('%s:%d: includes "%s" of Utils/%s, %s in Utils\' topic order (%s)'
                          % (path, line_of(code, m.start()), m.group(1), target[1], how, order))
    return faults


CHECKS = {'sqlite': check_sqlite, 'backend-boxes': check_backend_boxes, 'utils-topics': check_utils_topics}
ADVICE = {
    'sqlite': 'call(s) of SQLite outside its layer (docs/architecture.md, "Databases: one layer, two speeds").',
    'backend-boxes': 'box(es) in back-end code (docs/architecture.md, "Error rule").',
    'utils-topics': 'include(s) against Utils\' order of topic folders (docs/architecture.md, "Folders and the library order").',
}


def main(argv):
    if len(argv) < 2 or (argv[1] not in CHECKS and argv[1] != 'all'):
        print('usage: check_rules.py %s|all [<tree>]' % '|'.join(CHECKS))
        return 2
    tree = argv[2] if len(argv) > 2 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    failed = False
    for name in CHECKS if argv[1] == 'all' else [argv[1]]:
        faults = CHECKS[name](tree)
        for fault in faults:
            print(fault)
        if faults:
            print('%d %s' % (len(faults), ADVICE[name]))
            failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
