"""What the side-by-side benchmarks share: the operand files made by the GMP program, the
checksums every tool prints, one run under /usr/bin/time, a hyperfine measurement and the
description of the machine. run.py (whole tasks against five tools) and scaling.py (the
scaling section: zolt's library against GMP, the calculator against gp) build on it."""
import hashlib
import json
import os
import platform
import re
import shlex
import signal
import statistics
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CHECK = 2305843009213693951  # 2^61 - 1


def build_gmp_peer(work):
    """Compiles gmp_peer.c into the work directory; returns its path."""
    path = os.path.join(work, "gmp_peer")
    subprocess.run(["cc", "-O2", "-o", path, os.path.join(HERE, "gmp_peer.c"), "-lgmp"],
                   check=True)
    return path


# ---------------------------------------------------------------------------------------------
# Inputs


class Inputs:
    """Generates (once) and reads the operand files with the GMP program; names carry the
    parameters, so a file is never reused for another size."""

    def __init__(self, gmp, directory):
        self.gmp, self.dir = gmp, directory
        os.makedirs(directory, exist_ok=True)

    def _make(self, name, args, files):
        paths = [os.path.join(self.dir, f) for f in files]
        if not all(os.path.exists(p) for p in paths):
            subprocess.run([self.gmp, args[0], os.path.join(self.dir, name)] + args[1:],
                           check=True)
        return [p[: -len(".hex")] for p in paths]

    def num(self, digits, seed):
        name = f"num_{digits}_{seed}"
        return self._make(name, ["gen-num", str(digits), str(seed)], [name + ".hex"])[0]

    def bits(self, bits, seed):
        name = f"bits_{bits}_{seed}"
        return self._make(name, ["gen-bits", str(bits), str(seed)], [name + ".hex"])[0]

    def prime(self, bits, seed):
        name = f"prime_{bits}_{seed}"
        return self._make(name, ["gen-prime", str(bits), str(seed)], [name + ".hex"])[0]

    def gcd_pair(self, digits, gdigits, seed):
        name = f"gcd_{digits}_{gdigits}_{seed}"
        return self._make(name, ["gen-gcd", str(digits), str(gdigits), str(seed)],
                          [name + "A.hex", name + "B.hex"])


def text(prefix, ext):
    with open(f"{prefix}.{ext}") as f:
        return f.read().strip()


# gp's stack may grow to 4 GB, without the messages that announce it.
GP_HEAD = "default(parisizemax, 4*10^9); default(debugmem, 0);\n"

# ---------------------------------------------------------------------------------------------
# Running

def checksum(out):
    """The normalised output: short outputs as they are, long ones (decimal texts) as their
    length, last digits and SHA-256. bc's line continuations are removed first."""
    s = re.sub(r"\\\n", "", out)
    s = " ".join(s.split())
    if len(s) <= 40:
        return s
    return f"{len(s)} chars …{s[-8:]} sha256:{hashlib.sha256(s.encode()).hexdigest()[:12]}"


def run_once(argv, timeout):
    """Runs argv once under /usr/bin/time; returns (checksum, seconds, peak KiB) or None on a
    timeout. A failing tool is an error: its stderr is shown."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as tf:
        # A session of its own, so that a timeout ends the tool too and not only
        # /usr/bin/time, which would leave the tool running in the background.
        p = subprocess.Popen(["/usr/bin/time", "-f", "%e %M", "-o", tf.name] + argv,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            out, err = p.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.communicate()
            return None
        r = subprocess.CompletedProcess(p.args, p.returncode, out, err)
        secs, kib = tf.read().split()[-2:]
    if r.returncode != 0:
        raise RuntimeError(f"{' '.join(argv[:3])} failed ({r.returncode}): {r.stderr[-2000:]}")
    return checksum(r.stdout), float(secs), int(kib)


def hyperfine(argv, runs, warmup, json_path):
    cmd = " ".join(shlex.quote(a) for a in argv)
    subprocess.run(["hyperfine", "--shell=none", "--style=none", "--runs", str(runs),
                    "--warmup", str(warmup), "--export-json", json_path, cmd],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(json_path) as f:
        res = json.load(f)["results"][0]
    return statistics.median(res["times"]), len(res["times"])


def machine():
    model, cpus = "?", os.cpu_count()
    try:
        out = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
        m = re.search(r"Model name:\s*(.+)", out)
        model = m.group(1).strip() if m else model
    except OSError:
        pass
    try:
        with open("/proc/meminfo") as f:
            mem = int(f.readline().split()[1]) / 1024 / 1024
    except OSError:
        mem = 0
    return f"{model}, {cpus} logical CPUs, {mem:.0f} GiB RAM, {platform.system()} " \
           f"{platform.release()} ({platform.machine()})"


def cpu():
    """The processor model and which of the flags that matter to big-number kernels it has."""
    model, flags = "?", set()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                key, _, value = line.partition(":")
                key = key.strip()
                if key == "model name" and model == "?":
                    model = value.strip()
                elif key == "flags" and not flags:
                    flags = set(value.split())
    except OSError:
        pass
    wanted = ("bmi2", "adx", "avx2", "avx512ifma")
    have = [f for f in wanted if f in flags]
    lack = [f for f in wanted if f not in flags]
    return model, have, lack
