#!/usr/bin/env python3
"""Kills update runs at moments spread over every phase and proves that no
file is torn or lost, and that the next run completes the update.

A fixture made from the seed (an installed program of many files, some of
several MiB and some in subfolders, a file the package carries whole that
the installed folder already has, a new file, a file of the user's own) is
turned into patch data by the builder. For each kill a fresh copy of the
installed folder is updated by the harness under wine and killed with
SIGKILL: before the first entry, inside the rebuild of a large file, between
staging and replace, during the rollback after a cancel, during the backup,
at random times, or twice in a row (the run after a kill killed too). After
every kill:
  torn files       a destination file that is neither its old nor its new
                   version (or a file that was there and is gone)
  lost originals   a changed file whose previous version is in no staging
                   folder (BAK*.tmp) and not in the backup folder
Then the same patch data runs again, unkilled, and must complete:
  not updated      a destination file that is not its new version
  lost in backup   a replaced file whose previous version the backup folder
                   does not hold
  leftovers        a BAK*.tmp folder or PCH*.tmp file left anywhere, or a
                   file that belongs to neither version
Prints the figures by phase; exits 1 when any of them is not 0.

  kill_driver.py --harness EXE --builder PATH --launcher SCRIPT
                 [--kills N] [--seed S] [--fixtures F] [--only I] [--work DIR]
"""

import argparse
import os
import random
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import killkit  # noqa: E402

MiB = 1 << 20
MAIN = "bin\\Prog.exe"
BACKUP = "Tarvelion.bak"
ATTACHED_OVERWRITE = "config\\defaults.cfg"
ADDED = "plugins\\added.bin"
USER_FILE = "notes.txt"
RUN_TIMEOUT = 120

# The order in which kills take their phases; every phase comes up in any
# run of ten kills or more.
PHASES = ["before", "rebuild", "staged", "rollback", "backup", "random", "twice", "rebuild",
          "rollback", "backup", "staged", "random"]
PHASE_ORDER = ["before", "rebuild", "staged", "rollback", "backup", "random", "twice"]


def edited(data, rng, edits):
    """data with a few replaced, inserted and deleted spans."""
    out = bytearray(data)
    for _ in range(edits):
        at = rng.randrange(len(out) + 1)
        span = rng.randint(1, 4096)
        kind = rng.choice(["replace", "insert", "delete"])
        if kind == "replace":
            out[at:at + span] = rng.randbytes(span)
        elif kind == "insert":
            out[at:at] = rng.randbytes(span)
        else:
            del out[at:at + span]
    return bytes(out)


def make_fixture(seed):
    """(old, new, installed): relative path -> bytes."""
    rng = random.Random(seed)
    old, new = {}, {}
    large = [MAIN, "bin\\core.dll", "data\\assets.pak", "media\\intro\\movie.dat", "world.bin"]
    for rel in large:
        size = rng.randint(3 * MiB, 6 * MiB) if rel != MAIN else rng.randint(MiB, 2 * MiB)
        old[rel] = rng.randbytes(size)
        new[rel] = edited(old[rel], rng, rng.randint(2, 8))
    folders = ["", "bin\\", "data\\", "data\\maps\\", "lang\\", "plugins\\std\\", "media\\"]
    for i in range(36):
        rel = "%sfile%02d.%s" % (rng.choice(folders), i, rng.choice(["dll", "txt", "dat"]))
        old[rel] = rng.randbytes(rng.randint(512, 96 * 1024))
        roll = rng.random()
        if roll < 0.6:
            new[rel] = edited(old[rel], rng, rng.randint(1, 4))
        elif roll < 0.75:
            new[rel] = rng.randbytes(rng.randint(512, 64 * 1024))
        else:
            new[rel] = old[rel]
    # The builder's old folder lacks it, so the package carries it whole; the
    # installed folder has a version of its own, which the run overwrites.
    new[ATTACHED_OVERWRITE] = rng.randbytes(250 * 1024)
    new[ADDED] = rng.randbytes(3 * MiB)
    installed = dict(old)
    installed[ATTACHED_OVERWRITE] = rng.randbytes(200 * 1024)
    installed[USER_FILE] = b"the user's own notes\r\n"
    return old, new, installed


class Fixture:
    def __init__(self, seed, work, builder):
        old, new, installed = make_fixture(seed)
        self.old_dir = os.path.join(work, "old")
        self.new_dir = os.path.join(work, "new")
        self.installed_dir = os.path.join(work, "installed")
        self.patch = os.path.join(work, "Patch.dat")
        killkit.write_tree(self.old_dir, old)
        killkit.write_tree(self.new_dir, new)
        killkit.write_tree(self.installed_dir, installed)
        self.builder_says = killkit.run_builder(builder, self.old_dir, self.new_dir, MAIN,
                                                self.patch)
        self.before = {rel: killkit.digest(b) for rel, b in installed.items()}
        self.after = {rel: killkit.digest(b) for rel, b in new.items()}
        self.after[USER_FILE] = self.before[USER_FILE]
        self.replaced = sorted(rel for rel in self.before
                               if rel in self.after and self.before[rel] != self.after[rel])
        self.sizes = {rel: len(b) for rel, b in new.items()}
        self.files = len(installed)
        self.size = sum(len(b) for b in installed.values())
        self.large = len([b for b in installed.values() if len(b) >= MiB])


class Figures:
    COLUMNS = ["kills", "killed", "torn", "lost", "not updated", "lost in backup", "leftovers"]

    def __init__(self):
        self.by_phase = {}
        self.faults = []

    def add(self, phase, column, count=1):
        row = self.by_phase.setdefault(phase, dict.fromkeys(self.COLUMNS, 0))
        row[column] += count

    def fault(self, label, what, rel=""):
        """One fault; those of a kind in one kill are printed on one line."""
        for f in self.faults:
            if f[0] == label and f[1] == what:
                f[2].append(rel)
                return
        self.faults.append((label, what, [rel]))

    def fault_lines(self):
        for label, what, rels in self.faults:
            names = ", ".join(r for r in rels[:6] if r)
            more = " and %d more" % (len(rels) - 6) if len(rels) > 6 else ""
            yield "%s: %s%s%s" % (label, what, " " + names if names else "", more)

    def failed(self):
        return any(row[c] for row in self.by_phase.values() for c in self.COLUMNS[2:])

    def print(self, out):
        out.write("%-10s" % "phase" + "".join("%16s" % c for c in self.COLUMNS) + "\n")
        total = dict.fromkeys(self.COLUMNS, 0)
        for phase in PHASE_ORDER + sorted(set(self.by_phase) - set(PHASE_ORDER)):
            row = self.by_phase.get(phase)
            if not row:
                continue
            out.write("%-10s" % phase + "".join("%16d" % row[c] for c in self.COLUMNS) + "\n")
            for c in self.COLUMNS:
                total[c] += row[c]
        out.write("%-10s" % "total" + "".join("%16d" % total[c] for c in self.COLUMNS) + "\n")


def staging_folders(dest):
    return [os.path.join(dest, n) for n in os.listdir(dest)
            if killkit.is_run_leftover(n) and os.path.isdir(os.path.join(dest, n))]


def digest_at(folder, rel):
    path = os.path.join(folder, *rel.split("\\"))
    return killkit.file_digest(path) if os.path.isfile(path) else None


def check_after_kill(fx, dest, phase, label, figures):
    """Torn files and lost originals in a folder whose run was just killed."""
    now = {rel: digest_at(dest, rel) for rel in set(fx.before) | set(fx.after)}
    for rel, got in sorted(now.items()):
        if got not in (fx.before.get(rel), fx.after.get(rel)):
            figures.add(phase, "torn")
            figures.fault(label, "missing" if got is None else "torn (neither version)", rel)
    keepers = staging_folders(dest) + [os.path.join(dest, BACKUP)]
    for rel in fx.replaced:
        if now[rel] == fx.before[rel]:
            continue
        if not any(digest_at(k, rel) == fx.before[rel] for k in keepers):
            figures.add(phase, "lost")
            figures.fault(label, "lost the previous version of", rel)


def check_completed(fx, dest, state, phase, label, figures):
    """A run that ended by itself: completed, the new version everywhere,
    every previous version in the backup folder, nothing left behind."""
    if state != 1:
        figures.add(phase, "not updated", len(fx.after))
        figures.fault(label, "the run ended with state %s" % state)
        return
    now = killkit.tree_digests(dest, skip_top=["Tarvelion.log", BACKUP])
    for rel, want in sorted(fx.after.items()):
        if now.get(rel) != want:
            figures.add(phase, "not updated")
            figures.fault(label, "not the new version:", rel)
    backup = os.path.join(dest, BACKUP)
    for rel in fx.replaced:
        if digest_at(backup, rel) != fx.before[rel]:
            figures.add(phase, "lost in backup")
            figures.fault(label, "the backup folder lacks the previous version of", rel)
    leftovers = killkit.leftovers_below(dest)
    strays = [rel for rel in now if rel not in fx.after and not killkit.is_run_leftover(
        rel.split("\\")[0])]
    for rel in leftovers + strays:
        figures.add(phase, "leftovers")
        figures.fault(label, "left behind", rel)


class Timeline:
    """What an unkilled run of the fixture shows: the checkpoint lines and
    when they came, to aim the kills with."""

    def __init__(self, log):
        # Times from the harness's first line, as the kills count them.
        started = log[0][0] if log else 0
        self.lines = [(t - started, line.split(" ", 3)) for t, line in log
                      if line.startswith("checkpoint ")]

    def times(self, kind):
        return [t for t, p in self.lines if p[1] == kind]

    def count(self, kind):
        return len(self.times(kind))

    def end(self):
        return self.times("Finished")[-1] if self.times("Finished") else self.lines[-1][0]

    def entries(self):
        """For each entry in order: (path, time begun, time of the next
        moment after it, number of files staged up to and with it)."""
        out = []
        staged = 0
        for i, (t, p) in enumerate(self.lines):
            if p[1] == "Staged":
                staged += 1
                if out:
                    out[-1][3] = staged
            if p[1] == "EntryBegun":
                after = self.lines[i + 1][0] if i + 1 < len(self.lines) else t
                out.append([p[3] if len(p) > 3 else "", t, after, staged])
        return out


def plain_run(args, fx, dest, tag, **kw):
    killkit.fresh_copy(fx.installed_dir, dest)
    run = killkit.HarnessRun(args.launcher, args.harness, killkit.harness_args(
        killkit.windows_path(dest), killkit.windows_path(fx.patch), "Prog.exe", **kw), tag)
    state = run.finish(RUN_TIMEOUT)
    return state, Timeline(run.log)


def plan_kill(rng, phase, fx, full, rollback):
    """One killed run: (stop, cancel_at, trigger, delay, description). The
    harness stops at stop itself; otherwise the driver kills delay seconds
    after the trigger line (the kind and occurrence of a checkpoint, or
    "started")."""
    entries = full.entries()
    staged = full.count("Staged")
    if phase == "before":
        return "Recovered:1", None, None, 0, "stop at Recovered:1"
    if phase == "staged":
        j = rng.randint(1, staged)
        return "Staged:%d" % j, None, None, 0, "stop at Staged:%d" % j
    if phase == "rebuild":
        large = [i for i, e in enumerate(entries) if fx.sizes.get(e[0].lstrip("\\"), 0) >= MiB]
        i = rng.choice(large)
        delay = rng.uniform(0, entries[i][2] - entries[i][1])
        return (None, None, ("EntryBegun", i + 1), delay,
                "%.3f s into entry %d (%s)" % (delay, i + 1, entries[i][0]))
    if phase == "rollback":
        candidates = [k for k in range(1, len(entries) + 1) if entries[k - 1][3] > 0]
        k = rng.choice(candidates)
        if rng.random() < 0.5:
            j = rng.randint(1, entries[k - 1][3])
            return "Restoring:%d" % j, k, None, 0, "cancel at %d, stop at Restoring:%d" % (k, j)
        starts, ends = rollback.times("Restoring"), rollback.end()
        span = (ends - starts[0]) * entries[k - 1][3] / max(1, staged) if starts else 0.05
        delay = rng.uniform(0, span)
        return None, k, ("Restoring", 1), delay, "cancel at %d, %.3f s into the rollback" % (
            k, delay)
    if phase == "backup":
        if rng.random() < 0.5:
            j = rng.randint(1, staged)
            return "BackingUp:%d" % j, None, None, 0, "stop at BackingUp:%d" % j
        starts = full.times("BackingUp")
        span = full.end() - starts[0] if starts else 0.05
        delay = rng.uniform(0, span)
        return None, None, ("BackingUp", 1), delay, "%.3f s into the backup" % delay
    delay = rng.uniform(0, full.end())
    return None, None, "started", delay, "%.3f s after the start" % delay


def killed_run(args, fx, dest, tag, plan):
    """Runs the harness and kills it as planned: 'killed', or 'ended' (with
    the state) when the run ended before the moment came."""
    stop, cancel_at, trigger, delay, _ = plan
    run = killkit.HarnessRun(args.launcher, args.harness, killkit.harness_args(
        killkit.windows_path(dest), killkit.windows_path(fx.patch), "Prog.exe", stop=stop,
        cancel_at=cancel_at), tag)
    try:
        if stop:
            match = lambda line: line.startswith("stopped ") or line.startswith("state ")
        elif trigger == "started":
            match = lambda line: line.startswith("started ")
        else:
            word = "checkpoint %s %d " % trigger
            match = lambda line: line.startswith(word) or line.startswith("state ")
        t, line = run.wait_for(match, RUN_TIMEOUT)
        if line is None or line.startswith("state "):
            return "ended", run.finish(RUN_TIMEOUT) if line is None else int(line.split()[1])
        if delay:
            time.sleep(max(0.0, t + delay - time.monotonic()))
        if not run.kill(args.launcher):
            return "ended", run.finish(RUN_TIMEOUT)
        return "killed", None
    finally:
        run.abandon()


def one_kill(args, fx, i, full, rollback, figures):
    phase = PHASES[i % len(PHASES)]
    rng = random.Random("%d/%d" % (args.seed, i))
    dest = os.path.join(args.work, "dest")
    killkit.fresh_copy(fx.installed_dir, dest)
    plans = [plan_kill(rng, "random" if phase == "twice" else phase, fx, full, rollback)]
    if phase == "twice":
        plans.append(plan_kill(rng, rng.choice(["before", "random"]), fx, full, rollback))
    figures.add(phase, "kills")
    describe = "; then ".join(p[4] for p in plans)
    label = "seed %d kill %d (%s: %s)" % (args.seed, i, phase, describe)
    killed, needs_next = 0, False
    for n, plan in enumerate(plans):
        outcome, state = killed_run(args, fx, dest, "k%d-%d-%d" % (os.getpid(), i, n), plan)
        check_after_kill(fx, dest, phase, label, figures)
        if outcome == "killed":
            killed, needs_next = killed + 1, True
            continue
        # The moment never came: the run ended by itself. A completed one
        # must have done all of its work; a cancelled one is completed by
        # the next run like a killed one.
        needs_next = state != 1
        if not needs_next:
            check_completed(fx, dest, state, phase, label + " [ran to its end]", figures)
        break
    if killed == len(plans):
        figures.add(phase, "killed")
    if needs_next:
        run = killkit.HarnessRun(args.launcher, args.harness, killkit.harness_args(
            killkit.windows_path(dest), killkit.windows_path(fx.patch), "Prog.exe"),
            "r%d-%d" % (os.getpid(), i))
        check_completed(fx, dest, run.finish(RUN_TIMEOUT), phase, label + " [next run]", figures)
    if args.verbose:
        print("  %s: %s" % (label, "killed" if killed == len(plans) else "ran to its end"))
        sys.stdout.flush()


def run_fixture(args, seed, kills, figures):
    """Makes the fixture of one seed, runs it once unkilled and once cancelled
    to aim with, and then kills the given kills of it."""
    args.seed = seed
    fx = Fixture(seed, args.work, args.builder)
    dest = os.path.join(args.work, "dest")
    state, full = plain_run(args, fx, dest, "full%d" % os.getpid())
    check_completed(fx, dest, state, "unkilled", "seed %d, the unkilled run" % seed, figures)
    _, rollback = plain_run(args, fx, dest, "cancel%d" % os.getpid(),
                            cancel_at=full.count("EntryBegun"))
    print("seed %d: %d files, %.1f MiB (%d of 1 MiB or more), %d replaced; %s; unkilled run "
          "%d entries, %d staged, %.2f s; a rollback of all %.2f s" % (
              seed, fx.files, fx.size / MiB, fx.large, len(fx.replaced),
              fx.builder_says.split(": ", 1)[-1], full.count("EntryBegun"),
              full.count("Staged"), full.end(),
              rollback.end() - (rollback.times("Restoring") or [0])[0]))
    sys.stdout.flush()
    for i in kills:
        one_kill(args, fx, i, full, rollback, figures)
    killkit.remove_tree(args.work)
    os.makedirs(args.work)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--harness", required=True, help="host path of kill_harness.exe")
    parser.add_argument("--builder", required=True, help="the native builder")
    parser.add_argument("--builder-exe", help="the Windows builder, used under wine when "
                        "there is no native one")
    parser.add_argument("--launcher", required=True, help="runs a Windows exe (wine-run.sh)")
    parser.add_argument("--kills", type=int, default=20)
    parser.add_argument("--seed", type=int, default=1, help="the first fixture's seed")
    parser.add_argument("--fixtures", type=int, default=1,
                        help="fixtures of seeds seed, seed+1, ... sharing the kills")
    parser.add_argument("--only", type=int, help="replays this one kill")
    parser.add_argument("--work", help="work folder (default: a new temporary one)")
    parser.add_argument("--verbose", action="store_true", help="a line for every kill")
    args = parser.parse_args()
    if not os.path.exists(args.builder):
        if not args.builder_exe or not os.path.exists(args.builder_exe):
            sys.exit("kill_driver: no builder at %s (build the native tree first)" % args.builder)
        args.builder = args.builder_exe
    args.work = tempfile.mkdtemp(prefix="tarvelion-kill.", dir=args.work)
    first_seed = args.seed
    per = -(-args.kills // args.fixtures)
    chosen = [args.only] if args.only is not None else list(range(args.kills))
    print("kill test: %d kills over %d fixtures from seed %d" % (len(chosen), args.fixtures,
                                                                 first_seed))
    began = time.monotonic()
    figures = Figures()
    try:
        for f in range(args.fixtures):
            mine = [i for i in chosen if i // per == f]
            if mine:
                run_fixture(args, first_seed + f, mine, figures)
    finally:
        killkit.remove_tree(args.work)
    elapsed = time.monotonic() - began
    figures.print(sys.stdout)
    print("time: %.1f s, %.2f s a kill" % (elapsed, elapsed / max(1, len(chosen))))
    lines = list(figures.fault_lines())
    for text in lines[:80]:
        print("FAULT " + text)
    if len(lines) > 80:
        print("... and %d more lines of faults" % (len(lines) - 80))
    print("kill test: %s" % ("FAILED" if figures.failed() else "no file torn, lost or left"))
    return 1 if figures.failed() else 0


if __name__ == "__main__":
    sys.exit(main())
