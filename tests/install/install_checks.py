#!/usr/bin/env python3
"""Checks of zolt as an installed program: the man page, an install into a
temporary DESTDIR and the Debian package.

Usage: install_checks.py man ZOLT MANPAGE VERSION
       install_checks.py install BUILD VERSION INFO_URL
       install_checks.py package BUILD VERSION

man       the page renders with `man -l` and `groff -ww -z -man` warns about
          nothing; its footer names VERSION, and every keyword of zolt's
          help listing appears in it (ZOLT is the program that lists them).
install   `cmake --install BUILD --prefix /usr/local` into a temporary
          DESTDIR holds exactly bin/zolt (which runs --version), the man page
          and the manual.
package   cpack builds the .deb into a temporary folder; its listing
          (dpkg-deb -c) and fields are as expected, and the zolt it unpacks
          runs.

Exit status 0 when the check passed, 1 otherwise, 77 (skipped) when a tool
is missing on a system without apt-get, where scripts/setup.sh cannot
install it.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The files an install puts under its prefix (and the package under /usr).
DOCS = ["LICENSE", "manual.md", "performance.md", "reliability.md"]
PAYLOAD = (["bin/zolt", "share/man/man1/zolt.1"] +
           ["share/doc/zolt/" + name for name in DOCS])
# The sections of the man page, in order.
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "MODES", "THE LANGUAGE IN BRIEF",
            "BUILT-IN FUNCTIONS", "PRINTING STATEMENTS", "DISPLAY", "SHELL COMMANDS", "ERRORS",
            "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES", "COPYRIGHT", "SEE ALSO"]
# Words of the command line and the language that the help listing lacks.
EXTRA_WORDS = ["inter", "file", "setsep", "alls", "zolt_dat"]


class Failure(Exception):
    pass


def need(tool, package):
    """The path of tool, or the end of the check when it is missing."""
    path = shutil.which(tool)
    if path:
        return path
    if shutil.which("apt-get") is None:
        print(f"SKIP: {tool} is missing and this system has no apt-get to install {package}")
        sys.exit(77)
    raise Failure(f"{tool} is missing: install the package {package} "
                  f"(scripts/setup.sh, run by `make test`, does)")


def run(argv, **kw):
    """The finished process of argv; its output captured as text."""
    return subprocess.run(argv, capture_output=True, text=True, timeout=120, **kw)


def plain(text):
    """Rendered man text without overstrike and colour sequences."""
    return re.sub(r"\x1b\[[0-9;]*m", "", re.sub(r".\x08", "", text))


def check_man(zolt, page, version):
    groff = need("groff", "groff-base")
    man = need("man", "man-db")
    p = run([groff, "-ww", "-z", "-man", page])
    if p.returncode != 0 or p.stderr:
        raise Failure(f"groff -ww -z -man {page} (status {p.returncode}):\n{p.stderr}")

    # Without hyphenation, so that every word is whole on its line.
    env = dict(os.environ, MANWIDTH="80", MANROFFOPT="-rHY=0", MAN_KEEP_FORMATTING="")
    env.pop("MANPAGER", None)
    env.pop("PAGER", None)
    p = run([man, "-l", page], env=env)
    if p.returncode != 0 or p.stderr:
        raise Failure(f"man -l {page} (status {p.returncode}):\n{p.stderr}")
    text = plain(p.stdout)
    lines = text.split("\n")
    if not lines or not lines[0].startswith("ZOLT(1)"):
        raise Failure(f"the rendered page does not begin with ZOLT(1): {lines[:1]}")
    headings = [line for line in lines if re.fullmatch(r"[A-Z][A-Z -]*", line)]
    if headings != SECTIONS:
        raise Failure(f"sections {headings}, expected {SECTIONS}")
    footer = next((line for line in reversed(lines) if line.strip()), "")
    if not footer.startswith(f"zolt {version} "):
        raise Failure(f"the footer {footer!r} does not name zolt {version}")

    p = run([zolt, "help"])
    listing = p.stdout.split("Keywords are:", 1)[-1].split()
    if p.returncode != 0 or len(listing) < 50:
        raise Failure(f"zolt help gave no keyword listing:\n{p.stdout}{p.stderr}")
    words = set(re.findall(r"[A-Za-z0-9_]+", text))
    missing = [w for w in listing + EXTRA_WORDS if w not in words]
    if missing:
        raise Failure(f"the man page does not name {missing}")


def files_under(root):
    """The files and links below root, as paths relative to it."""
    found = []
    for top, dirs, files in os.walk(root):
        for name in files + [d for d in dirs if os.path.islink(os.path.join(top, d))]:
            found.append(os.path.relpath(os.path.join(top, name), root))
    return sorted(found)


def check_runs(zolt, version, info_url=None):
    p = run([zolt, "--version"])
    first = p.stdout.split("\n", 1)[0]
    if p.returncode != 0 or not first.startswith(f"ZOLT: v{version} ["):
        raise Failure(f"{zolt} --version (status {p.returncode}):\n{p.stdout}{p.stderr}")
    if info_url is not None and f"More info at {info_url}\n" not in p.stdout:
        raise Failure(f"{zolt} --version does not name {info_url}:\n{p.stdout}")


def check_install(build, version, info_url):
    cmake = need("cmake", "cmake")
    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    with tempfile.TemporaryDirectory(prefix="zolt-install-") as dest:
        p = run([cmake, "--install", build, "--prefix", "/usr/local"],
                env=dict(os.environ, DESTDIR=dest))
        if p.returncode != 0:
            raise Failure(f"cmake --install (status {p.returncode}):\n{p.stdout}{p.stderr}")
        prefix = os.path.join(dest, "usr/local")
        got = files_under(dest)
        want = sorted("usr/local/" + f for f in PAYLOAD)
        if got != want:
            raise Failure(f"installed {got}, expected {want}")
        zolt = os.path.join(prefix, "bin/zolt")
        if not os.access(zolt, os.X_OK):
            raise Failure(f"{zolt} is not executable")
        check_runs(zolt, version, info_url)
        # The page and the manual are the sources' own.
        for installed, original in [("share/man/man1/zolt.1", "docs/zolt.1"),
                                    ("share/doc/zolt/manual.md", "docs/manual.md"),
                                    ("share/doc/zolt/LICENSE", "LICENSE")]:
            with open(os.path.join(prefix, installed), "rb") as a, \
                    open(os.path.join(source, original), "rb") as b:
                if a.read() != b.read():
                    raise Failure(f"{installed} differs from {original}")


def check_package(build, version):
    dpkg_deb = need("dpkg-deb", "dpkg")
    cpack = need("cpack", "cmake")
    with tempfile.TemporaryDirectory(prefix="zolt-package-") as out:
        p = run([cpack, "--config", os.path.join(build, "CPackConfig.cmake"), "-G", "DEB",
                 "-B", out], cwd=build)
        if p.returncode != 0:
            raise Failure(f"cpack (status {p.returncode}):\n{p.stdout}{p.stderr}")
        debs = [f for f in os.listdir(out) if f.endswith(".deb")]
        if len(debs) != 1 or not debs[0].startswith(f"zolt_{version}_"):
            raise Failure(f"cpack made {debs}, expected one zolt_{version}_ARCH.deb")
        deb = os.path.join(out, debs[0])

        p = run([dpkg_deb, "-c", deb])
        if p.returncode != 0:
            raise Failure(f"dpkg-deb -c (status {p.returncode}):\n{p.stderr}")
        entries = {}
        for line in p.stdout.splitlines():
            fields = line.split(None, 5)
            entries[fields[5]] = fields[0]
        listed = sorted(path[len("./usr/"):] for path, mode in entries.items()
                        if not mode.startswith("d"))
        if listed != sorted(PAYLOAD):
            raise Failure(f"the package holds {listed}, expected {sorted(PAYLOAD)} under /usr")
        if entries["./usr/bin/zolt"] != "-rwxr-xr-x":
            raise Failure(f"/usr/bin/zolt has mode {entries['./usr/bin/zolt']}")

        p = run([dpkg_deb, "-f", deb, "Package", "Version", "Architecture"])
        fields = dict(line.split(": ", 1) for line in p.stdout.splitlines())
        if fields.get("Package") != "zolt" or fields.get("Version") != version:
            raise Failure(f"package fields {fields}")

        # What the package would install runs.
        root = os.path.join(out, "root")
        p = run([dpkg_deb, "-x", deb, root])
        if p.returncode != 0:
            raise Failure(f"dpkg-deb -x (status {p.returncode}):\n{p.stderr}")
        check_runs(os.path.join(root, "usr/bin/zolt"), version)


def main(argv):
    try:
        if len(argv) == 5 and argv[1] == "man":
            check_man(argv[2], argv[3], argv[4])
        elif len(argv) == 5 and argv[1] == "install":
            check_install(argv[2], argv[3], argv[4])
        elif len(argv) == 4 and argv[1] == "package":
            check_package(argv[2], argv[3])
        else:
            print(__doc__)
            return 2
    except Failure as e:
        print(f"FAIL ({argv[1]}): {e}")
        return 1
    print(f"ok ({argv[1]})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
