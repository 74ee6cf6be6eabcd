"""The build without a line editor: configuring with -DZOLT_EDITLINE=OFF in a
build folder of its own says so, and the calculator is linked without
libedit and built from the plain terminal's source.

    configure_plain.py CMAKE SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile


def main():
    cmake, source = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="zolt-plain-") as build:
        run = subprocess.run([cmake, "-S", source, "-B", build, "-DZOLT_EDITLINE=OFF",
                              "-DZOLT_TESTS=OFF", "-DZOLT_BENCH=OFF"],
                             capture_output=True, text=True, check=False)
        if run.returncode != 0:
            print(run.stdout, run.stderr)
            return 1
        if "Line editing: off (ZOLT_EDITLINE=OFF)" not in run.stdout:
            print("no line-editing status in:\n" + run.stdout)
            return 1
        shell = os.path.join(build, "src", "shell", "CMakeFiles", "zolt.dir")
        with open(os.path.join(shell, "link.txt")) as f:
            link = f.read()
        if "edit" in link:
            print("linked with libedit: " + link)
            return 1
        sources = open(os.path.join(shell, "build.make")).read()
        if "plainterm.cpp" not in sources or "lineedit.cpp" in sources:
            print("the plain build does not compile plainterm.cpp alone")
            return 1
    print("ok    the build without editline is configured plain")
    return 0


if __name__ == "__main__":
    sys.exit(main())
