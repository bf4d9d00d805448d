#!/usr/bin/env python3
"""Update runs on a drive too small for them: a tmpfs mounted here and
mapped as a wine drive letter through the prefix's dosdevices folder.

  a rebuilt file that does not fit   the entry fails with the access outcome
                                     (text 260), the installed file is
                                     untouched, no temporary file is left,
                                     the rest of the run completes
  the main file does not fit         the same, and the run stops and rolls
                                     back every file replaced before it
  a full disk                        the drive filled completely (its space,
                                     then all but k of its inodes, for a row
                                     of k, with no space or a little left):
                                     whatever step fails first, no installed
                                     file is changed without its previous
                                     version kept, none is torn, and no
                                     temporary file is left

Needs root to mount (CI runs as root); exits 77 (skipped) only when the
mount is refused. The drive is taken down at the end, also on failure.

  full_disk.py --harness EXE --builder PATH --launcher SCRIPT [--builder-exe EXE]
"""

import argparse
import errno
import os
import random
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import killkit  # noqa: E402

MiB = 1 << 20
ACCESS_DENIED_TEXT = "Access of original file is denied; Skipped."
RUN_TIMEOUT = 120
SKIPPED = 77


class MountRefused(Exception):
    pass


class SmallDrive:
    """A tmpfs of the given size and inode count, seen by wine as a drive
    letter of its own."""

    def __init__(self, work, size, inodes):
        self.size, self.inodes = size, inodes
        self.mountpoint = tempfile.mkdtemp(prefix="drive.", dir=work)
        self.link = None
        self.mounted = False

    def __enter__(self):
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,nr_inodes=%d,mode=755" % (
            self.size, self.inodes), "tarvelion-full", self.mountpoint],
            capture_output=True, text=True)
        if done.returncode != 0:
            os.rmdir(self.mountpoint)
            raise MountRefused(done.stderr.strip() or "mount exited with %d" % done.returncode)
        self.mounted = True
        dosdevices = os.path.join(wine_prefix(), "dosdevices")
        for letter in "tsrqponmlkjihgfed":
            link = os.path.join(dosdevices, letter + ":")
            if not os.path.lexists(link):
                os.symlink(self.mountpoint, link)
                self.link, self.letter = link, letter.upper()
                return self
        self.__exit__(None, None, None)
        raise RuntimeError("no free drive letter in %s" % dosdevices)

    def __exit__(self, *_):
        if self.link:
            os.unlink(self.link)
            self.link = None
        if self.mounted:
            if subprocess.run(["umount", self.mountpoint]).returncode != 0:
                subprocess.run(["umount", "-l", self.mountpoint])
            self.mounted = False
            os.rmdir(self.mountpoint)

    def host(self, rel=""):
        return os.path.join(self.mountpoint, *[p for p in rel.split("\\") if p])

    def windows(self, rel=""):
        return "%s:\\%s" % (self.letter, rel)

    def used(self):
        s = os.statvfs(self.mountpoint)
        return (s.f_blocks - s.f_bfree) * s.f_frsize

    def resize(self, size):
        subprocess.run(["mount", "-o", "remount,size=%d" % size, self.mountpoint], check=True)

    def fill(self, leave_bytes, leave_inodes):
        """Takes all the space but leave_bytes, then every inode but
        leave_inodes."""
        filler = os.path.join(self.mountpoint, "filler")
        free = os.statvfs(self.mountpoint)
        room = free.f_bavail * free.f_frsize - leave_bytes
        with open(filler, "wb") as f:
            chunk = b"\xAA" * 65536
            while room > 0:
                try:
                    f.write(chunk[:min(room, len(chunk))])
                    f.flush()
                except OSError as e:
                    if e.errno != errno.ENOSPC:
                        raise
                    break
                room -= len(chunk)
        names = []
        while True:
            name = os.path.join(self.mountpoint, "inode%04d" % len(names))
            try:
                open(name, "wb").close()
            except OSError as e:
                if e.errno != errno.ENOSPC:
                    raise
                break
            names.append(name)
        for name in names[len(names) - leave_inodes:] if leave_inodes else []:
            os.unlink(name)


def wine_prefix():
    # As tests/wine-run.sh chooses it.
    return os.environ.get("WINEPREFIX") or os.path.join(os.environ["HOME"], ".tarvelion-wine")


class Case:
    def __init__(self, args, work, name, old, new, installed=None, builder_main=None):
        self.args, self.name = args, name
        self.old, self.new = old, new
        self.installed = installed if installed is not None else dict(old)
        folder = os.path.join(work, name.replace(" ", "-"))
        self.patch = os.path.join(folder, "Patch.dat")
        killkit.write_tree(os.path.join(folder, "old"), old)
        killkit.write_tree(os.path.join(folder, "new"), new)
        killkit.run_builder(args.builder, os.path.join(folder, "old"),
                            os.path.join(folder, "new"), builder_main or sorted(new)[0],
                            self.patch)
        self.problems = []

    def expect(self, ok, text):
        if not ok:
            self.problems.append(text)

    def run(self, drive, main):
        """Installs the program on the drive's app folder and updates it:
        (state, log lines)."""
        run = killkit.HarnessRun(self.args.launcher, self.args.harness, killkit.harness_args(
            drive.windows("app"), killkit.windows_path(self.patch), main),
            "full%d" % os.getpid())
        state = run.finish(RUN_TIMEOUT)
        log_path = drive.host("app\\Tarvelion.log")
        lines = []
        if os.path.exists(log_path):
            with open(log_path, "rb") as f:
                lines = f.read().decode("latin-1").split("\r\n")[:-1]
        return state, lines

    def now(self, drive, rel):
        path = drive.host("app\\" + rel)
        return open(path, "rb").read() if os.path.isfile(path) else None

    def check_untouched(self, drive, rel):
        self.expect(self.now(drive, rel) == self.installed[rel],
                    "%s is not exactly as it was" % rel)

    def check_no_temporary_file(self, drive):
        left = [p for p in killkit.leftovers_below(drive.host()) if
                os.path.basename(p).upper().startswith("PCH")]
        self.expect(not left, "temporary files left: %s" % ", ".join(left))

    def check_kept(self, drive):
        """No file torn; every changed file's previous version in the backup
        folder or a staging folder. The number of changed files."""
        app = drive.host("app")
        keepers = [os.path.join(app, "Tarvelion.bak")] + [
            os.path.join(app, n) for n in os.listdir(app) if n.upper().startswith("BAK")]
        changed = 0
        for rel, before in self.installed.items():
            got = self.now(drive, rel)
            self.expect(got in (before, self.new.get(rel)), "%s is torn" % rel)
            if got != before:
                changed += 1
                kept = any(os.path.isfile(os.path.join(k, *rel.split("\\"))) and
                           open(os.path.join(k, *rel.split("\\")), "rb").read() == before
                           for k in keepers)
                self.expect(kept, "%s was changed and its previous version is gone" % rel)
        return changed


def small_files(rng):
    def edit(data):
        at = rng.randrange(len(data))
        return data[:at] + rng.randbytes(300) + data[at + 100:]
    return rng.randbytes, edit


def install(drive, files):
    killkit.write_tree(drive.host("app"), files)


def rebuilt_file_does_not_fit(args, work, rng):
    randbytes, edit = small_files(rng)
    old = {"Prog.exe": randbytes(20000), "big.dat": randbytes(4 * MiB), "small.txt":
           randbytes(9000)}
    new = {rel: edit(data) for rel, data in old.items()}
    # Every 32nd byte one higher, as moved code: rebuilt from a difference body.
    big = bytearray(new["big.dat"])
    big[::32] = bytes((b + 1) & 0xFF for b in big[::32])
    new["big.dat"] = bytes(big)
    case = Case(args, work, "a rebuilt file that does not fit", old, new, builder_main="Prog.exe")
    with SmallDrive(work, 64 * MiB, 1000) as drive:
        install(drive, case.installed)
        # Room for the small rebuilt files, the log and the staging folder's
        # marker, not for a second big.dat.
        drive.resize(drive.used() + 2 * MiB)
        state, log = case.run(drive, "Prog.exe")
        case.expect(state == 1, "the run ended with state %s, not 1" % state)
        case.expect("big.dat -> " + ACCESS_DENIED_TEXT in log,
                    "no line 'big.dat -> %s' in the log: %s" % (ACCESS_DENIED_TEXT, log))
        case.check_untouched(drive, "big.dat")
        for rel in ("Prog.exe", "small.txt"):
            case.expect(case.now(drive, rel) == new[rel], "%s was not updated" % rel)
            backup = drive.host("app\\Tarvelion.bak\\" + rel)
            case.expect(os.path.isfile(backup) and open(backup, "rb").read() == old[rel],
                        "the backup folder lacks the previous version of %s" % rel)
        case.check_no_temporary_file(drive)
        case.expect(not killkit.leftovers_below(drive.host()),
                    "left behind: %s" % killkit.leftovers_below(drive.host()))
    return case, "state %s" % state


def main_file_does_not_fit(args, work, rng):
    randbytes, edit = small_files(rng)
    old = {"a.txt": randbytes(7000), "b.exe": randbytes(5000), "big.exe": randbytes(4 * MiB)}
    new = {rel: edit(data) for rel, data in old.items()}
    # The builder puts its main file first, the others by kind and name; the
    # run's main file comes after the two it replaces.
    case = Case(args, work, "the main file does not fit", old, new, builder_main="a.txt")
    with SmallDrive(work, 64 * MiB, 1000) as drive:
        install(drive, case.installed)
        drive.resize(drive.used() + 2 * MiB)
        state, log = case.run(drive, "big.exe")
        case.expect(state == -1, "the run ended with state %s, not -1" % state)
        case.expect(log[-1:] == ["big.exe -> " + ACCESS_DENIED_TEXT],
                    "the log does not end with 'big.exe -> %s': %s" % (ACCESS_DENIED_TEXT, log))
        case.expect(len(log) == 3, "the main file is not the last of three entries: %s" % log)
        for rel in old:
            case.check_untouched(drive, rel)
        case.check_no_temporary_file(drive)
        case.expect(not killkit.leftovers_below(drive.host()),
                    "left behind: %s" % killkit.leftovers_below(drive.host()))
        case.expect(not os.path.exists(drive.host("app\\Tarvelion.bak")),
                    "a failed run made a backup folder")
    return case, "state %s" % state


def full_disk(args, work, rng):
    """One case per row: the space left (none, or some), the inodes left."""
    randbytes, edit = small_files(rng)
    old = {"Prog.exe": randbytes(12000), "empty.txt": randbytes(3000),
           "sub\\deep\\data.bin": randbytes(64 * 1024)}
    new = {rel: edit(data) for rel, data in old.items()}
    new["empty.txt"] = b""  # rebuilt without a byte of space
    new["conf.ini"] = b""   # carried whole, overwriting the user's one
    installed = dict(old)
    installed["conf.ini"] = b"the user's settings\r\n"
    case = Case(args, work, "a full disk", old, new, installed=installed, builder_main="Prog.exe")
    rows = []
    for space in (0, MiB):
        for inodes in range(0, 11):
            with SmallDrive(work, 8 * MiB, 64) as drive:
                install(drive, installed)
                drive.fill(space, inodes)
                before = len(case.problems)
                state, log = case.run(drive, "Prog.exe")
                changed = case.check_kept(drive)
                case.check_no_temporary_file(drive)
                for i in range(before, len(case.problems)):
                    case.problems[i] = "%d bytes and %d inodes left: %s" % (
                        space, inodes, case.problems[i])
                rows.append("%d/%d:%s:%d" % (space // 1024, inodes, state, changed))
    return case, "KiB/inodes left:state:files changed " + " ".join(rows)


CASES = [rebuilt_file_does_not_fit, main_file_does_not_fit, full_disk]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--harness", required=True)
    parser.add_argument("--builder", required=True)
    parser.add_argument("--builder-exe")
    parser.add_argument("--launcher", required=True)
    args = parser.parse_args()
    if not os.path.exists(args.builder):
        if not args.builder_exe or not os.path.exists(args.builder_exe):
            sys.exit("full_disk: no builder at %s (build the native tree first)" % args.builder)
        args.builder = args.builder_exe
    # A CTest timeout ends the test with SIGTERM: take the drive down then too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("full_disk: terminated"))
    work = tempfile.mkdtemp(prefix="tarvelion-full.")
    failed = 0
    try:
        for make in CASES:
            try:
                case, figures = make(args, work, random.Random(make.__name__))
            except MountRefused as e:
                print("full_disk: SKIPPED, the test drive could not be mounted: %s" % e)
                return SKIPPED
            print("%-5s %s (%s)" % ("FAIL" if case.problems else "ok", case.name, figures))
            for p in case.problems:
                print("      " + p)
            failed += bool(case.problems)
    finally:
        killkit.remove_tree(work)
    print("%d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
