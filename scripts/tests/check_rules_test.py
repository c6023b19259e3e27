#!/usr/bin/env python3
"""The rule checks on their fixture tree (scripts/tests/rules): each place
of the fixture is refused or allowed as the table says, and a planted fault
of each rule fails its check."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import check_rules  # noqa: E402

FIXTURE = os.path.join(HERE, 'rules')

# (rule, file:line, refused?) for every place of the fixture a rule looks at.
CASES = [
    ('sqlite', 'Utils/db/Layer.cpp:7', False),        # the layer itself
    ('sqlite', 'lib/Scan.cpp:4', False),              # a comment
    ('sqlite', 'lib/Scan.cpp:10', False),             # a text
    ('sqlite', 'lib/Scan.cpp:11', True),              # a library around the layer
    ('sqlite', 'lib/tests/RawTest.cpp:6', False),     # a test's raw second connection
    ('sqlite', 'lib/tests/RawTest.cpp:8', False),     # and the statements prepared on it
    ('sqlite', 'lib/tests/RawTest.cpp:9', False),
    ('sqlite', 'lib/tests/RawTest.cpp:11', False),
    ('sqlite', 'lib/tests/RawTest.cpp:18', False),    # statement statistics on the layer's handle
    ('sqlite', 'lib/tests/RawTest.cpp:19', False),
    ('sqlite', 'lib/tests/RawTest.cpp:25', True),     # a test writing around the layer
    ('sqlite', 'bench/Generate.cpp:2', False),        # a benchmark's generated log
    ('sqlite', 'fuzz/Target.cpp:2', True),            # fuzz targets are tests
    ('backend-boxes', 'radio/drivers/Driver.cpp:4', False),   # a comment
    ('backend-boxes', 'radio/drivers/Driver.cpp:5', False),   # a text
    ('backend-boxes', 'radio/drivers/Driver.cpp:6', True),    # a driver's box
    ('backend-boxes', 'radio/rotors/Rotor.cpp:2', True),      # a class derived from TBackEnd
    ('backend-boxes', 'radio/rotors/RotorSetupForm.cpp:2', False),  # its setup window beside it
    ('backend-boxes', 'radio/keying/Ports.cpp:5', True),      # code reporting without an object
    ('backend-boxes', 'radio/keying/Ports.cpp:7', False),     # other names ending in MSG
    ('backend-boxes', 'radio/Facade.cpp:2', False),           # the facade shows the report
    ('backend-boxes', 'radio/window/Window.cpp:2', False),    # a window its own box
    ('utils-topics', 'Utils/core/Core.h:2', True),            # an earlier folder including a later one
    ('utils-topics', 'Utils/settings/Settings.h:2', False),
    ('utils-topics', 'Utils/db/Layer.cpp:1', False),
    ('utils-topics', 'Utils/db/Layer.cpp:2', False),
    ('utils-topics', 'Utils/db/Layer.cpp:3', True),           # db and net, of one rank
    ('utils-topics', 'Utils/db/Layer.cpp:4', True),
    ('utils-topics', 'Utils/net/Net.h:3', False),             # a comment
    ('utils-topics', 'Utils/media/Media.cpp:2', False),       # its own folder
    ('utils-topics', 'Utils/station/Station.h:3', False),
    ('utils-topics', 'Utils/station/Station.h:5', False),
    ('utils-topics', 'Utils/tests/LayerTest.cpp:1', False),   # Utils' tests
    ('utils-topics', 'Utils/extra/Extra.h', True),            # a folder the order does not name
]


def main():
    failed = 0
    for rule in check_rules.CHECKS:
        faults = check_rules.CHECKS[rule](FIXTURE)
        refused = {f.split(': ', 1)[0] for f in faults}
        table = {where: expected for r, where, expected in CASES if r == rule}
        for where, expected in table.items():
            if (where in refused) != expected:
                print('%s %s: expected %s' % (rule, where, 'refused' if expected else 'allowed'))
                failed += 1
        for where in sorted(refused - set(table)):
            print('%s %s: refused but not in the table' % (rule, where))
            failed += 1
        if check_rules.main(['check', rule, FIXTURE]) != 1:
            print('%s: the check does not fail on the fixture' % rule)
            failed += 1
    # Build trees and scripts/ are not read; a fault line names the file, the call and the rule.
    if any(f.startswith(('build-x/', 'scripts/')) for rule in check_rules.CHECKS for f in check_rules.CHECKS[rule](FIXTURE)):
        print('a build tree or scripts/ was read')
        failed += 1
    line = ('lib/Scan.cpp:11: calls sqlite3_create_function_v2: only Utils/db calls SQLite '
            '(Utils/db/SqliteStatement.h has the statements, functions and handle helpers)')
    if line not in check_rules.check_sqlite(FIXTURE):
        print('missing fault line: ' + line)
        failed += 1
    # The order is read from the documents, across lines.
    if check_rules.utils_topic_ranks(FIXTURE) != {'core': 0, 'settings': 1, 'db': 2, 'net': 2, 'media': 2, 'station': 3}:
        print('Utils\' topic order misread')
        failed += 1
    print('%d of %d cases failed' % (failed, len(CASES)))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
