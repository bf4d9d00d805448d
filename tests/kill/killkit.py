"""What the kill and full-disk drivers share: the harness under wine, the
builder, and folders compared by the digests of their files."""

import hashlib
import os
import queue
import shutil
import signal
import subprocess
import threading
import time

# Names a run may leave in the destination folder while it runs, and never
# after one that has ended.
def is_run_leftover(name):
    upper = name.upper()
    return upper.endswith(".TMP") and (upper.startswith("BAK") or upper.startswith("PCH"))


def windows_path(path):
    """The path as a Windows exe under wine sees it, through drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def digest(data):
    return hashlib.sha256(data).hexdigest()[:16]


def file_digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()[:16]


def tree_digests(folder, skip_top=()):
    """Relative Windows-style path -> digest of every file below folder,
    leaving out the top-level names in skip_top (compared ignoring case)."""
    out = {}
    skip = {s.upper() for s in skip_top}
    for top, dirs, files in os.walk(folder):
        rel_top = os.path.relpath(top, folder)
        if rel_top == ".":
            dirs[:] = [d for d in dirs if d.upper() not in skip]
            files = [f for f in files if f.upper() not in skip]
        for name in files:
            rel = name if rel_top == "." else os.path.join(rel_top, name)
            out[rel.replace("/", "\\")] = file_digest(os.path.join(top, name))
    return out


def leftovers_below(folder):
    """Every staging folder (with the files it holds) or temporary patch file
    left below folder."""
    found = []
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            if is_run_leftover(name):
                path = os.path.join(top, name)
                held = sorted(tree_digests(path, skip_top=["Tarvelion.stage"])) if name in dirs \
                    else []
                found.append(os.path.relpath(path, folder).replace("/", "\\") +
                             (" (holding %s)" % ", ".join(held) if held else ""))
    return sorted(found)


def write_tree(folder, files):
    """files: relative Windows-style path -> bytes."""
    for rel, data in files.items():
        path = os.path.join(folder, *rel.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def run_builder(builder, old, new, main, out):
    if builder.lower().endswith(".exe"):
        command = ["wine", builder, "diff", "--old", windows_path(old), "--new",
                   windows_path(new), "--main", main, "--out", windows_path(out)]
    else:
        command = [builder, "diff", "--old", old, "--new", new, "--main", main, "--out", out]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("builder failed: %s\n%s%s" % (command, done.stdout, done.stderr))
    return done.stdout.strip()


class HarnessRun:
    """One kill_harness run under wine, its output lines read as they come.

    The wine command is a chain of execs (the launcher script, wine's shell
    wrapper, the loader, the preloader) that ends in the Windows process
    itself, under the pid that Popen returned: wine renames it after the exe
    (comm "kill_harness.ex", argv[0] the exe's path) and starts no child for
    a console exe whose output is a pipe. kill() checks exactly that before
    it sends SIGKILL, so the signal can only reach the harness."""

    # Seconds that kill() gives a process that no longer reads as the
    # harness to end, before it takes it for another process.
    ending_wait = 10

    def __init__(self, launcher, harness, args, tag):
        self.harness = harness
        self.tag = tag
        self.lines = queue.Queue()
        self.log = []
        self.process = subprocess.Popen([launcher, harness, "run"] + args + ["--tag", tag],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode("latin-1").rstrip("\r\n")
            self.lines.put((time.monotonic(), line))
        self.lines.put((time.monotonic(), None))

    def next_line(self, deadline):
        """(time, line); line None at the end of the output or the deadline."""
        try:
            got = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
        except queue.Empty:
            return time.monotonic(), None
        if got[1] is not None:
            self.log.append(got)
        return got

    def wait_for(self, match, timeout):
        """Reads lines until match(line) is true: (time, line), or (time,
        None) when the run ended or the time ran out first."""
        deadline = time.monotonic() + timeout
        while True:
            t, line = self.next_line(deadline)
            if line is None or match(line):
                return t, line

    def is_harness(self):
        pid = self.process.pid
        try:
            with open("/proc/%d/comm" % pid) as f:
                comm = f.read().strip()
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                argv0 = f.read().split(b"\0")[0].decode("latin-1")
        except OSError:
            return False
        return comm.startswith("kill_harness") and argv0.lower().endswith("kill_harness.exe")

    def kill(self, launcher):
        """SIGKILL to the harness, then waits until the wineserver has
        closed its handles (its named mutex is gone). False when the process
        had already ended."""
        if self.process.poll() is not None:
            return False
        if not self.is_harness():
            # A harness that ends on its own gives up its memory, and with it
            # the argv that names it, before poll() can reap it: a planned
            # moment near the run's end (a loaded machine stretches the run)
            # meets it there. That process is ending, not some other.
            try:
                self.process.wait(timeout=self.ending_wait)
            except subprocess.TimeoutExpired:
                raise RuntimeError("pid %d is not the harness; not killed" % self.process.pid)
            return False
        os.kill(self.process.pid, signal.SIGKILL)
        self.process.wait()
        # Every line it printed before it died, up to the end of its output.
        while self.next_line(time.monotonic() + 10)[1] is not None:
            pass
        gone = subprocess.run([launcher, self.harness, "gone", self.tag], capture_output=True,
                              text=True, timeout=60)
        if gone.returncode != 0 or "gone" not in gone.stdout:
            raise RuntimeError("the wineserver still knows the killed run %s" % self.tag)
        return True

    def finish(self, timeout):
        """Reads to the end: the final state, or None."""
        state = None
        deadline = time.monotonic() + timeout
        while True:
            t, line = self.next_line(deadline)
            if line is None:
                break
            if line.startswith("state "):
                state = int(line.split()[1])
        try:
            self.process.wait(timeout=max(1.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            if self.is_harness():
                os.kill(self.process.pid, signal.SIGKILL)
            self.process.wait()
        return state

    def abandon(self):
        if self.process.poll() is None and self.is_harness():
            os.kill(self.process.pid, signal.SIGKILL)
            self.process.wait()


def harness_args(dest, patch, main, backup=1, backup_folder="Tarvelion.bak", stop=None,
                 cancel_at=None):
    """dest and patch as the harness sees them (Windows paths)."""
    args = ["--dest", dest, "--patch", patch, "--backup",
            str(backup), "--backup-folder", backup_folder, "--main", main]
    if stop:
        args += ["--stop", stop]
    if cancel_at:
        args += ["--cancel-at", str(cancel_at)]
    return args


def fresh_copy(template, dest):
    if os.path.exists(dest):
        remove_tree(dest)
    shutil.copytree(template, dest)


def remove_tree(path):
    def writable(func, p, _):
        os.chmod(p, 0o700)
        func(p)

    shutil.rmtree(path, onerror=writable)
