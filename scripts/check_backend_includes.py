#!/usr/bin/env python3
"""Back ends know neither their facade nor a window, checked on includes.

A back end hands its failures and its news to the owner that made it
(docs/architecture.md, "Back-end failures"): its files include none of

  - the radio facade and its owners' files: radio/TrxData.h,
    radio/RadioFailure.h, radio/RadioBackEnds.h, radio/RadioLogCat.h;
  - the radio layer's hooks: radio/RadioHooks.h;
  - a window: a header of a window/ folder, a header of the tree that
    declares a widget class (derived from a Qt widget or from another
    widget class of the tree), or a Qt widget header (<QDialog>,
    <QMessageBox>, ...).

A back-end file is a source of the drivers' folder (the folder whose header
declares TBackEnd), a source of a class derived from TBackEnd (its header
and the sources beside it of the same name), or a source that reports
through ReportBackEndFailure (back-end code without an object of its own)
and its header beside it.
Tests (tests/ folders, fuzz/) and the benchmarks (bench/) are not back
ends. scripts/ (the tooling and its fixtures), hidden folders and build
trees are not read; comments and texts do not count.

Fails (exit 1, one line per fault) when a back-end file includes one.

Usage: check_backend_includes.py [<tree>]   (default: the tree this script is in)
"""
import os
import re
import sys

SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.c')
HEADER_SUFFIXES = ('.h', '.hpp')
QUOTED_INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
ANGLE_INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*<([^>]+)>', re.M)

FACADE = {
    'radio/TrxData.h': 'the radio facade',
    'radio/RadioFailure.h': 'the facade\'s failure views',
    'radio/RadioBackEnds.h': 'the facade\'s back-end factory',
    'radio/RadioLogCat.h': 'the CAT emulation\'s owner',
    'radio/RadioHooks.h': 'the radio layer\'s hooks',
}

# Qt's widget classes by their names' endings (QWidget, QDialog, QMessageBox,
# QPlainTextEdit, QTableView, ...); QTimer, QTcpSocket, QThread are not.
QT_WIDGET = re.compile(r'^Q\w*(?:Widget|Dialog|Window|View|Box|Edit|Button|Bar|Area|Frame|Label|Menu|Splitter|Slider)$')
CLASS_WITH_BASES = re.compile(r'\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:\s*([^{;]*)\{')
DECLARES_BACKEND = re.compile(r'\bclass\s+TBackEnd\s*\{')
REPORTS = re.compile(r'\bReportBackEndFailure\s*\(')

# Comments, then texts and characters, blanked (newlines kept).
COMMENT = re.compile(r'//[^\n]*|/\*.*?(?:\*/|\Z)', re.S)
TEXT = re.compile(r'"(?:\\.|[^"\\\n])*"|(?<![\w\'])\'(?:\\.|[^\'\\\n])*\'')


def blank(match):
    return re.sub(r'[^\n]', ' ', match.group(0))


def without_comments(text):
    return COMMENT.sub(blank, text)


def code_only(text):
    """The text without comments, texts and characters: what the compiler sees of names."""
    lines = without_comments(text).split('\n')
    kept = []
    for line in lines:
        # A directive keeps its "file" (it is the include's target).
        kept.append(line if re.match(r'[ \t]*#', line) else TEXT.sub(blank, line))
    return '\n'.join(kept)


def tree_sources(tree):
    """(path relative to the tree, full path) of every C and C++ source."""
    for dirpath, dirnames, filenames in os.walk(tree):
        rel_dir = os.path.relpath(dirpath, tree).replace(os.sep, '/')
        dirnames[:] = sorted(
            d for d in dirnames
            if not d.startswith('.') and not (rel_dir == '.' and d == 'scripts')
            and not os.path.exists(os.path.join(dirpath, d, 'CMakeCache.txt')))
        for name in sorted(filenames):
            if name.endswith(SOURCE_SUFFIXES):
                full = os.path.join(dirpath, name)
                yield os.path.relpath(full, tree).replace(os.sep, '/'), full


def is_test_or_bench(path):
    return '/tests/' in '/' + path or path.startswith(('fuzz/', 'bench/'))


def base_names(bases):
    """The class names of a base clause ("public QDialog, private TFoo<int>")."""
    names = []
    for part in re.sub(r'<[^<>]*>', '', bases).split(','):
        words = [w for w in re.findall(r'[\w:]+', part) if w not in ('public', 'protected', 'private', 'virtual')]
        if words:
            names.append(words[-1].split('::')[-1])
    return names


class Tree:
    def __init__(self, root):
        self.root = root
        self.code = {}
        for path, full in tree_sources(root):
            with open(full, encoding='utf-8', errors='replace') as f:
                self.code[path] = code_only(f.read())
        self.bases = {}  # class -> its bases, from every header
        self.classes_of = {}  # header -> the classes it declares
        for path, code in self.code.items():
            if not path.endswith(HEADER_SUFFIXES):
                continue
            for m in CLASS_WITH_BASES.finditer(code):
                self.bases.setdefault(m.group(1), set()).update(base_names(m.group(2)))
                self.classes_of.setdefault(path, set()).add(m.group(1))
        self.widgets = set()
        changed = True
        while changed:  # widget classes of the tree, through their bases
            changed = False
            for name, bases in self.bases.items():
                if name not in self.widgets and any(QT_WIDGET.match(b) or b in self.widgets for b in bases):
                    self.widgets.add(name)
                    changed = True

    def back_end_files(self):
        """{path: why it is one}"""
        drivers = {p.rsplit('/', 1)[0] + '/' for p, c in self.code.items()
                   if p.endswith(HEADER_SUFFIXES) and DECLARES_BACKEND.search(c)}
        found = {}

        def with_its_pair(path, why):
            """The file and the sources beside it of the same name (its header, its .cpp)."""
            stem = path.rsplit('.', 1)[0]
            for suffix in SOURCE_SUFFIXES:
                if stem + suffix in self.code:
                    found.setdefault(stem + suffix, why)

        for path, code in self.code.items():
            if is_test_or_bench(path):
                continue
            if any(path.startswith(d) for d in drivers):
                found.setdefault(path, 'a source of the drivers\' folder')
            if any('TBackEnd' in self.bases.get(c, ()) for c in self.classes_of.get(path, ())):
                with_its_pair(path, 'a source of a class derived from TBackEnd')
            if REPORTS.search(code):
                with_its_pair(path, 'a source of code that reports through ReportBackEndFailure')
        return found

    def resolve(self, including, target):
        """The tree's path of a quoted include: beside the including file, else from the root."""
        beside = os.path.normpath(os.path.join(os.path.dirname(including), target)).replace(os.sep, '/')
        if beside in self.code:
            return beside
        return target if target in self.code else None

    def why_forbidden(self, including, target):
        path = self.resolve(including, target) or target
        if path in FACADE:
            return FACADE[path]
        if '/window/' in '/' + path:
            return 'a window (a header of a window/ folder)'
        widgets = sorted(c for c in self.classes_of.get(path, ()) if c in self.widgets)
        if widgets:
            return 'a window (it declares %s)' % ', '.join(widgets)
        return None


def check(root):
    tree = Tree(root)
    faults = []
    for path, why_back_end in sorted(tree.back_end_files().items()):
        code = tree.code[path]
        found = []
        for m in QUOTED_INCLUDE.finditer(code):
            why = tree.why_forbidden(path, m.group(1))
            if why:
                found.append((m.start(), '"%s", %s' % (m.group(1), why)))
        for m in ANGLE_INCLUDE.finditer(code):
            if QT_WIDGET.match(m.group(1).rsplit('/', 1)[-1]):
                found.append((m.start(), '<%s>, a window (a Qt widget)' % m.group(1)))
        for pos, what in sorted(found):
            faults.append('%s:%d: includes %s, in back-end code (%s)' % (path, code.count('\n', 0, pos) + 1, what, why_back_end))
    return faults


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print('%d include(s) of the facade, the radio hooks or a window in back-end code: report through the base '
              '(ReportFailure, ReportBackEndFailure) and give the owner an event (docs/architecture.md, '
              '"Back-end failures").' % len(faults))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
