#!/usr/bin/env python3
"""The back-end include check on its fixture tree (scripts/tests/backend_includes):
each include of the fixture's sources is allowed or refused as the table says."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import check_backend_includes  # noqa: E402

FIXTURE = os.path.join(HERE, 'backend_includes')

# (file:line, refused?) for the includes the check could refuse.
CASES = [
    ('radio/drivers/Driver.cpp:1', False),   # the drivers' own base
    ('radio/drivers/Driver.cpp:2', True),    # a driver including the facade
    ('radio/drivers/Driver.cpp:3', False),   # a comment
    ('radio/drivers/Driver.cpp:5', False),   # inside a block comment
    ('radio/drivers/Driver.cpp:7', False),   # Qt, not a widget
    ('radio/drivers/Driver.cpp:8', True),    # a Qt widget
    ('radio/drivers/Driver.cpp:9', True),    # a header of a window/ folder
    ('radio/drivers/Driver.cpp:10', False),  # the radio's types
    ('radio/drivers/Driver.cpp:11', True),   # an owner's file
    ('radio/rotors/Rotor.cpp:2', True),      # the source beside a class derived from TBackEnd
    ('radio/rotors/RotorSetupForm.cpp:2', False),  # the rotor's setup window beside it
    ('radio/keying/Port.cpp:2', True),       # code reporting without an object: the radio hooks
    ('radio/keying/Port.cpp:3', False),      # a host interface named a window, no widget
    ('radio/keying/Port.cpp:4', True),       # a widget through a base class of the tree
    ('radio/keying/Port.h:2', True),         # the reporting code's header
    ('radio/Facade.cpp:1', False),           # the facade includes windows and itself
    ('radio/Facade.cpp:2', False),
    ('radio/tests/DriverTest.cpp:1', False),  # a test reporting for a fake
    ('bench/Driver.cpp:1', False),            # a benchmark
]


def main():
    faults = check_backend_includes.check(FIXTURE)
    refused = {f.split(': ', 1)[0] for f in faults}
    failed = 0
    for where, expected in CASES:
        if (where in refused) != expected:
            print('%s: expected %s' % (where, 'refused' if expected else 'allowed'))
            failed += 1
    for where in sorted(refused - {w for w, _ in CASES}):
        print('%s: refused but not in the table' % where)
        failed += 1
    # Build trees and scripts/ are not read; a fault line names the file, the header, why it is
    # refused and why the file is back-end code.
    if any(f.startswith(('build-x/', 'scripts/')) for f in faults):
        print('a build tree or scripts/ was read')
        failed += 1
    for line in ['radio/drivers/Driver.cpp:2: includes "radio/TrxData.h", the radio facade, in back-end code '
                 '(a source of the drivers\' folder)',
                 'radio/keying/Port.cpp:4: includes "KeyerPanel.h", a window (it declares TKeyerPanel), in back-end '
                 'code (a source of code that reports through ReportBackEndFailure)']:
        if line not in faults:
            print('missing fault line: ' + line)
            failed += 1
    if check_backend_includes.main(['check', FIXTURE]) != 1:
        print('the check does not fail on the fixture')
        failed += 1
    print('%d of %d cases failed' % (failed, len(CASES)))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
