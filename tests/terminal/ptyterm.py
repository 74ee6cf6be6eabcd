"""A zolt session in a pseudo-terminal, for the terminal tests.

Terminal(exe, env, cwd) starts the program on a new pseudo-terminal (its
standard input, output and error, or only input and error when stdout names
a file); send() types bytes, expect() waits for a pattern in what the
program wrote since the last match, finish() waits for the end and returns
the exit status. Timeouts are only guards against a hang.

With editing set, send() first waits until the line editor has the
terminal in its raw mode: the editor shows the prompt before it switches,
and keys typed ahead would be echoed by the terminal itself.
"""
import errno
import fcntl
import os
import re
import select
import struct
import termios
import time

GUARD = 120  # seconds: a hang guard, never a timing check


class Terminal:
    def __init__(self, exe, env, cwd, stdout=None, columns=200, args=(), editing=True):
        fd, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        pid = os.fork()
        if pid == 0:
            try:
                os.close(fd)
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                for n in (0, 1, 2):
                    os.dup2(slave, n)
                os.close(slave)
                os.chdir(cwd)
                if stdout is not None:
                    out = os.open(stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
                    os.dup2(out, 1)
                os.execve(exe, [exe, *args], env)
            finally:
                os._exit(127)
        self.pid, self.fd, self.slave = pid, fd, slave
        self.editing = editing
        os.set_blocking(fd, False)
        self.out = b""
        self.mark = 0
        self.closed = False
        self.status = None

    def _pump(self, wait):
        if self.closed:
            return
        ready, _, _ = select.select([self.fd], [], [], wait)
        if not ready:
            return
        try:
            data = os.read(self.fd, 1 << 16)
        except BlockingIOError:
            return
        except OSError as e:
            if e.errno != errno.EIO:
                raise
            data = b""
        if data:
            self.out += data
        else:
            self.closed = True

    def send(self, data):
        """Types data, reading what the program writes meanwhile so that
        its echo never blocks it."""
        if isinstance(data, str):
            data = data.encode()
        deadline = time.monotonic() + GUARD
        while self.editing and termios.tcgetattr(self.slave)[3] & termios.ICANON:
            if time.monotonic() > deadline:
                raise AssertionError("the terminal never left canonical mode")
            self._pump(0.01)
        while data:
            if time.monotonic() > deadline:
                raise AssertionError("typing hung; output ends with %r" % self.out[-300:])
            _, ready, _ = select.select([], [self.fd], [], 0.05)
            if ready:
                try:
                    n = os.write(self.fd, data[:4096])
                    data = data[n:]
                except BlockingIOError:
                    pass
            self._pump(0)

    def expect(self, pattern, timeout=GUARD):
        """The match of pattern (bytes, a regular expression) in the output
        since the last match; what it matched is then consumed."""
        if isinstance(pattern, str):
            pattern = pattern.encode()
        regex = re.compile(pattern, re.S)
        deadline = time.monotonic() + timeout
        while True:
            m = regex.search(self.out, self.mark)
            if m:
                self.mark = m.end()
                return m
            if self.closed or time.monotonic() > deadline:
                raise AssertionError("no %r in the output; it ends with %r"
                                     % (pattern, self.out[self.mark:][-500:]))
            self._pump(0.1)

    def rest(self):
        return self.out[self.mark:]

    def finish(self, timeout=GUARD):
        """Waits for the program to end; its exit status (or -signal)."""
        deadline = time.monotonic() + timeout
        while self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                os.close(self.slave)  # the master reads the rest, then the end
                break
            if time.monotonic() > deadline:
                os.kill(self.pid, 9)
                os.waitpid(self.pid, 0)
                raise AssertionError("the program did not end; output ends with %r"
                                     % self.out[-300:])
            self._pump(0.1)
        while not self.closed:
            self._pump(0.1)
        os.close(self.fd)
        return self.status
