#!/usr/bin/env python3
"""The include-order check on its fixture tree (scripts/tests/include_order):
each include of the fixture is allowed or refused as the table says."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import check_include_order  # noqa: E402

FIXTURE = os.path.join(HERE, 'include_order')

# (file:line, refused?) for every include of the fixture that names a library folder.
CASES = [
    ('mid/Mid.h:2', False),              # an earlier library
    ('mid/Mid.cpp:3', False),
    ('mid/Mid.cpp:4', True),             # a later library
    ('mid/UsesWindow.cpp:1', True),      # the folder's library including its sub-library
    ('mid/main.cpp:1', False),           # the folder's program links its sub-libraries
    ('mid/main.cpp:2', False),
    ('mid/tests/MidTest.cpp:1', False),  # tests include their library
    ('mid/tests/MidTest.cpp:2', False),  # and its sub-libraries
    ('mid/tests/MidTest.cpp:3', True),   # but nothing later
    ('mid/window/Window.h:2', False),    # a sub-library includes its folder's library
    ('mid/window/Window.h:3', False),
    ('mid/window/Window.cpp:2', True),   # a sub-library is still below the later libraries
    ('mid/other/Other.h:2', True),       # sibling sub-libraries do not include each other
    ('high/High.cpp:2', False),          # a later library includes earlier ones and their sub-libraries
    ('high/High.cpp:3', False),
    ('high/High.cpp:4', False),
]


def main():
    faults = check_include_order.check(FIXTURE)
    refused = {f.split(': ', 1)[0] for f in faults}
    failed = 0
    for where, expected in CASES:
        if (where in refused) != expected:
            print('%s: expected %s' % (where, 'refused' if expected else 'allowed'))
            failed += 1
    unexpected = refused - {w for w, _ in CASES}
    for where in sorted(unexpected):
        print('%s: refused but not in the table' % where)
        failed += 1
    # The fault line names the file, the header and both libraries.
    line = 'mid/Mid.cpp:4: includes "high/High.h" of high (#3), after mid (#2) in the library order'
    if line not in faults:
        print('missing fault line: ' + line)
        failed += 1
    if check_include_order.main(['check', FIXTURE]) != 1:
        print('the check does not fail on the fixture')
        failed += 1
    # The order is read across lines, as CMake writes it.
    if check_include_order.library_order(FIXTURE) != ['low', 'mid', 'high']:
        print('library order misread')
        failed += 1
    print('%d of %d cases failed' % (failed, len(CASES)))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
