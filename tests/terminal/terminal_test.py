"""zolt on a terminal: the line editor's keys, history, completion, Ctrl-C
and Ctrl-D, driven in a pseudo-terminal.

    terminal_test.py ZOLT [--plain] [-k TEXT]

--plain: ZOLT is built without a line editor; only the checks that hold for
the plain terminal run (a line is read and run, the results are on standard
output and the prompts are not, Ctrl-D ends the session). Every case runs
in a fresh temporary HOME.
"""
import os
import random
import re
import stat
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptyterm import Terminal  # noqa: E402

sys.set_int_max_str_digits(0)

LEFT, RIGHT, UP, DOWN = "\x1b[D", "\x1b[C", "\x1b[A", "\x1b[B"
HOME_KEY, END_KEY, DELETE = "\x1b[H", "\x1b[F", "\x1b[3~"
CTRL = {c: chr(ord(c) - 64) for c in "ADEKLRUW"}

ZOLT = None
PLAIN = False


def environment(home, **extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("HOME", "XDG_STATE_HOME", "ZOLT_HISTORY", "EDITRC", "INPUTRC")}
    env["TERM"] = "xterm"
    env["LANG"] = "C.UTF-8"
    if home is not None:
        env["HOME"] = home
    for k, v in extra.items():
        if v is None:
            env.pop(k, None)
        else:
            env[k] = v
    return env


def session(home, cwd=None, **extra):
    t = Terminal(ZOLT, environment(home, **extra), cwd or home or "/")
    t.expect(rb"for help\.\r\n> ")
    return t


def run(t, keys, result):
    """Types keys and Enter; the line's result, then the next prompt."""
    t.send(keys + "\r")
    t.expect(rb"\r\n" + re.escape(result.encode()) + rb"\r\n> ")


def typed(t, text):
    """Types text and waits for its echo: a key that raises a signal must not
    come before the characters are read (the terminal would drop them)."""
    t.send(text)
    t.expect(re.escape(text.encode()))


def end(t):
    t.send(CTRL["D"])
    status = t.finish()
    assert status == 0, "Ctrl-D ended the session with status %r" % status
    return t


# ---- the cases ------------------------------------------------------------------

def case_editing(home):
    t = session(home)
    run(t, "7x*6" + LEFT + LEFT + "\x7f", "42")            # a typo fixed with the arrows
    run(t, "*2" + HOME_KEY + "5", "10")                       # Home
    run(t, "3" + CTRL["A"] + "1" + CTRL["E"] + "4", "134")    # Ctrl-A, Ctrl-E
    run(t, "2" + HOME_KEY + "1" + END_KEY + "3", "123")       # End
    run(t, "99" + CTRL["A"] + CTRL["K"] + "8", "8")           # Ctrl-K
    run(t, "5+5" + LEFT + CTRL["U"] + "6", "65")              # Ctrl-U: up to the cursor
    run(t, "1+ foo" + CTRL["W"] + "2", "3")                   # Ctrl-W: the word before
    run(t, "10+20" + "\x1bb" + "3", "330")                    # Alt-b
    run(t, "10+20" + "\x1b[1;5D" + "\x1b[1;5D" + "4", "430")  # Ctrl-Left
    run(t, "1+2" + HOME_KEY + "\x1bf" + "0", "12")                # Alt-f
    run(t, "19" + HOME_KEY + DELETE, "9")                     # Delete
    run(t, "12" + HOME_KEY + CTRL["D"], "2")                  # Ctrl-D deletes forward
    t.send(CTRL["L"])
    t.expect(rb"\x1b\[H\x1b\[2J")                             # Ctrl-L clears the screen
    run(t, "2+2", "4")
    end(t)


def case_history_keys(home):
    t = session(home)
    run(t, "12345+1", "12346")
    run(t, "3+3", "6")
    run(t, UP, "6")                                           # Up: the last line
    run(t, UP + UP + UP + DOWN, "6")                          # Down comes back
    t.send(CTRL["R"])
    t.expect(rb"bck:")
    t.send("2345")
    t.expect(rb"12345\+1")
    t.send("\r")                                              # Ctrl-R finds 12345+1
    t.expect(rb"\r\n12346\r\n> ")
    end(t)


def case_completion(home):
    os.mkdir(os.path.join(home, "scripts"))
    with open(os.path.join(home, "scripts", "sevens.zs"), "w") as f:
        f.write("puts 777\n")
    t = session(home)
    run(t, "ispr\t7)", "1")                                  # a built-in gets its "("
    run(t, "longvariable = 5", "5")
    run(t, "longv\t + 1", "6")                                # a variable of the session
    t.send("define twice(x) = 2 * x\r")
    t.expect(rb"\r\n> ")
    run(t, "twi\t4)", "8")                                    # a user function, with "("
    t.send("load 'scr\tsev\t\r")                              # a folder, then a file
    t.expect(rb"\r\n777\r\n> ")
    t.send("show\t on\r")                                     # a shell command
    t.expect(rb"\r\n> ")
    run(t, "255", "0xff")
    t.send("showhex off\r")
    t.expect(rb"\r\n> ")
    t.send("mod\t\t")                                         # the second Tab lists
    t.expect(rb"modexp +modinv +modmul +modpowof2")
    t.send(CTRL["U"] + "\r")
    # The fresh prompt, not the one redrawn under the list: a key sent before
    # it could reach the terminal while the editor has it in cooked mode.
    t.expect(rb"\r\n> ")
    end(t)


def case_interrupt_at_prompt(home):
    t = session(home)
    run(t, "x = 41", "41")
    typed(t, "1+")
    t.send("\x03")                                            # Ctrl-C discards the line
    t.expect(rb"\^C\r\n> ")
    run(t, "x+1", "42")
    t.send("if (1) then\r")
    t.expect(rb"\.\.\.> ")
    typed(t, "puts 9")
    t.send("\x03")                                            # ... and an open block
    t.expect(rb"\^C\r\n> ")
    run(t, "x", "41")
    end(t)
    assert b"ZOLT ERROR" not in t.out, t.out[-400:]


def case_interrupt_while_drawing(home):
    """Ctrl-C a moment after a key, while the editor may still be drawing
    its echo rather than waiting for the next key: each must give a fresh
    prompt (a lost one left the session hanging)."""
    t = session(home)
    rng = random.Random(5)
    for _ in range(100):
        t.send("1+")
        pause = time.perf_counter() + rng.uniform(0, 0.0001)
        while time.perf_counter() < pause:
            pass
        t.send("\x03")
        t.expect(rb"\^C\r\n> ")
    run(t, "2+2", "4")
    end(t)


def case_wide_characters(home):
    t = session(home)
    run(t, "7\u00e9\x7f*6", "42")           # Backspace takes the whole character
    run(t, "5\u20ac\u00e9" + LEFT + LEFT + CTRL["K"] + "+1", "6")
    end(t)


def case_end_of_input(home):
    t = session(home)
    t.send(CTRL["D"])
    assert t.finish() == 0
    assert t.rest() == b"^D\r\n" or t.rest().endswith(b"\r\n"), t.rest()


def case_long_line(home):
    digits = "1234567890" * 100000
    t = session(home)
    t.send(digits + " % 1000007\r")
    t.expect(rb"\r\n" + str(int(digits) % 1000007).encode() + rb"\r\n> ")
    t.send("bitlen(" + digits + ")\r")
    t.expect(rb"\r\n" + str(int(digits).bit_length()).encode() + rb"\r\n> ")
    end(t)


def case_stdout_results_only(home):
    out = os.path.join(home, "out.txt")
    t = Terminal(ZOLT, environment(home), home, stdout=out)
    t.expect(rb"for help\.\r\n> ")
    t.send("2+3\r")
    t.expect(rb"2\+3\r\n> ")
    t.send("if (1) then\r")
    t.expect(rb"\.\.\.> ")
    t.send("puts 7\r")
    t.expect(rb"\.\.\.> ")
    t.send("fi\r")
    t.expect(rb"fi\r\n> ")
    end(t)
    with open(out, "rb") as f:
        data = f.read()
        assert data == b"5\n7\n7\n", data  # puts, then the if statement's value


def history_file(home):
    return os.path.join(home, ".local", "state", "zolt", "history")


def read_history(path):
    with open(path, "rb") as f:
        lines = f.read().decode().splitlines()
    assert lines[0] == "_HiStOrY_V2_", lines
    return [re.sub(r"\\(\d{3})", lambda m: chr(int(m.group(1), 8)), s) for s in lines[1:]]


def case_history_file(home):
    t = session(home)
    run(t, "1+1", "2")
    run(t, "2 + 2", "4")
    t.send("   \r")
    t.expect(rb"\r\n> ")
    run(t, "1+1", "2")
    end(t)
    path = history_file(home)
    assert stat.S_IMODE(os.stat(path).st_mode) == 0o600
    assert stat.S_IMODE(os.stat(os.path.dirname(path)).st_mode) == 0o700
    assert read_history(path) == ["2 + 2", "1+1"], read_history(path)
    t = session(home)                                         # the next session has them
    run(t, UP + UP, "4")
    end(t)
    assert read_history(path) == ["1+1", "2 + 2"], read_history(path)


def case_history_places(home):
    t = session(home, ZOLT_HISTORY="")                        # off
    run(t, "1+1", "2")
    end(t)
    assert not os.path.exists(os.path.join(home, ".local"))
    moved = os.path.join(home, "h")
    t = session(home, ZOLT_HISTORY=moved)                     # moved
    run(t, "3+3", "6")
    end(t)
    assert read_history(moved) == ["3+3"]
    t = session(home, XDG_STATE_HOME=os.path.join(home, "st"))
    run(t, "4+4", "8")
    end(t)
    assert read_history(os.path.join(home, "st", "zolt", "history")) == ["4+4"]
    t = session(None, cwd=home)                               # no HOME: no file, no word
    run(t, "5+5", "10")
    run(t, UP, "10")
    end(t)
    assert b"history" not in t.out
    assert sorted(os.listdir(home)) == ["h", "st"]


def case_history_unreadable(home):
    folder = os.path.join(home, "dir")
    os.mkdir(folder)
    t = Terminal(ZOLT, environment(home, ZOLT_HISTORY=folder), home)
    t.expect(rb"zolt: history file .*dir: cannot read: [^\r]*; history is not saved\r\n")
    t.expect(rb"for help\.\r\n> ")
    run(t, "6+6", "12")
    run(t, "7+7", "14")
    end(t)
    assert t.out.count(b"history file") == 1


def case_plain_terminal(home):
    out = os.path.join(home, "out.txt")
    t = Terminal(ZOLT, environment(home), home, stdout=out, editing=not PLAIN)
    t.expect(rb"for help\.\r\n> ")
    t.send("2+3\r")
    t.expect(rb"2\+3\r\n> ")
    t.send(CTRL["D"])
    assert t.finish() == 0
    with open(out, "rb") as f:
        assert f.read() == b"5\n"
    if PLAIN:
        assert not os.path.exists(os.path.join(home, ".local"))


EDITING = [case_editing, case_history_keys, case_completion, case_interrupt_at_prompt,
           case_interrupt_while_drawing, case_wide_characters, case_end_of_input, case_long_line,
           case_stdout_results_only, case_history_file,
           case_history_places, case_history_unreadable]
PLAIN_CASES = [case_plain_terminal]


def main():
    global ZOLT, PLAIN
    args = sys.argv[1:]
    ZOLT = os.path.abspath(args.pop(0))
    PLAIN = "--plain" in args
    only = args[args.index("-k") + 1] if "-k" in args else ""
    cases = PLAIN_CASES + ([] if PLAIN else EDITING)
    failed = 0
    for case in cases:
        if only not in case.__name__:
            continue
        with tempfile.TemporaryDirectory(prefix="zolt-term-") as home:
            try:
                case(home)
                print("ok    %s" % case.__name__)
            except AssertionError as e:
                failed += 1
                print("FAIL  %s: %s" % (case.__name__, e))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
