#!/usr/bin/env python3
"""cmake --install of a built tree into a folder of its own: the programs
linked into bin/, the program folder with its plug-ins and shipped files,
the desktop entry with its icon, and the help."""
import os
import subprocess
import sys
import tempfile


def main():
    cmake, build, bindir, programdir, datadir = sys.argv[1:6]
    failures = []
    with tempfile.TemporaryDirectory() as prefix:
        run = subprocess.run([cmake, "--install", build, "--prefix", prefix],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            print(run.stdout)
            return 1
        programs = os.path.join(prefix, programdir)
        for name in ("Kavro3", "Norwick", "Dunmere", "Lisvarn", "Brantor", "Delmique"):
            link = os.path.join(prefix, bindir, name)
            target = os.path.realpath(link)
            if not os.path.islink(link) or target != os.path.realpath(os.path.join(programs, name)):
                failures.append(f"{link} does not lead to the program folder's {name}")
            elif not os.access(target, os.X_OK):
                failures.append(f"{target} is not executable")
        for shipped in ("Contests/Pelbrook.so", "Contests/Tamsett.so", "Contests/Orlwin.so", "Contests/Greyvane.so",
                        "DATA/BandPlan.txt", "Kavro_Help.html", "Kavro3.svg", "World.dat", "Maps/GreenMap.png"):
            if not os.path.isfile(os.path.join(programs, shipped)):
                failures.append(f"{programdir}/{shipped} is missing")
        entry = os.path.join(prefix, datadir, "applications", "Kavro3.desktop")
        try:
            with open(entry, encoding="utf-8") as f:
                lines = f.read().splitlines()
            for line in ("[Desktop Entry]", "Type=Application", "Exec=Kavro3", "Icon=kavro3"):
                if line not in lines:
                    failures.append(f"{entry} lacks {line}")
        except OSError as e:
            failures.append(str(e))
        icon = os.path.join(prefix, datadir, "icons", "hicolor", "scalable", "apps", "kavro3.svg")
        if not os.path.isfile(icon):
            failures.append(f"{icon} is missing")
        if not os.path.isfile(os.path.join(prefix, datadir, "doc", "Kavro", "Kavro_Help.html")):
            failures.append("the help is not under the documentation folder")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
