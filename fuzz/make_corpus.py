#!/usr/bin/env python3
"""The seed corpus of fuzz_interp, taken from the end-to-end cases.

Usage: make_corpus.py OUTDIR [--max-size BYTES] [CASEFILE ...]

Every input of the cases in tests/e2e/cases/*.txt (or the case files named)
becomes one seed file in OUTDIR, and so does every extra file a case writes
("file NAME" fields), since the fuzz target runs any of them as a script.
The case files are read by the end-to-end runner's own parser, so the seeds
follow its format (documented in tests/e2e/run_e2e.py). Seeds are named by
their SHA-1, so running this again adds only what is new. Inputs longer than
--max-size (default 65536 bytes: the generated hostile lines of ten
megabytes are no use as seeds) are left out.
"""
import argparse
import glob
import hashlib
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import run_e2e  # noqa: E402


def seeds_of(path):
    """The inputs and extra files of the cases of one file."""
    try:
        cases = run_e2e.parse_file(path)
    except run_e2e.CaseError as e:
        print(f"make_corpus: skipping broken case file: {e}", file=sys.stderr)
        return
    for case in cases:
        if case.input:
            yield case.input
        for data in case.files.values():
            if data:
                yield data


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("outdir")
    ap.add_argument("--max-size", type=int, default=65536)
    ap.add_argument("casefiles", nargs="*")
    args = ap.parse_args(argv[1:])
    files = args.casefiles or sorted(glob.glob(os.path.join(ROOT, "tests", "e2e", "cases", "*.txt")))
    os.makedirs(args.outdir, exist_ok=True)
    written = skipped = 0
    for path in files:
        for data in seeds_of(path):
            if len(data) > args.max_size:
                skipped += 1
                continue
            name = os.path.join(args.outdir, hashlib.sha1(data).hexdigest())
            if not os.path.exists(name):
                with open(name, "wb") as f:
                    f.write(data)
                written += 1
    print(f"make_corpus: {written} new seeds in {args.outdir}"
          + (f", {skipped} inputs over {args.max_size} bytes left out" if skipped else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
