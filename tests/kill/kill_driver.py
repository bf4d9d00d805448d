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
at random times, twice in a row (the run after a kill killed too), or once
before a run that is cancelled and must then roll back everything, the
previous versions the killed run left included; and what a kill leaves at
moments between two checkpoints, planted by hand. After every kill:
  torn files       a destination file that is neither its old nor its new
                   version (or a file that was there and is gone)
  lost originals   a changed file whose previous version is in no staging
                   folder (BAK*.tmp) and not in the backup folder
A run that ends by itself after a cancel must have rolled back (or, when a
run killed before it had completed the update, have left it whole):
  not restored     a destination file that is not its old version
Then the same patch data runs again, unkilled, and must complete:
  not updated      a destination file that is not its new version
  lost in backup   a replaced file whose previous version the backup folder
                   does not hold
  leftovers        a BAK*.tmp folder or PCH*.tmp file left anywhere, or a
                   file that belongs to neither version
Prints the figures by phase; exits 1 when any of them is not 0.

  kill_driver.py --harness EXE --builder PATH --launcher SCRIPT
                 [--kills N] [--seed S] [--fixtures F] [--only I] [--work DIR]
                 [--snapshots DIR] [--verbose]
"""

import argparse
import collections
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
RUN_TIMEOUT = 60

# The order in which kills take their phases; every phase comes up in any
# run of ten kills or more.
PHASES = ["before", "rebuild", "staged", "rollback", "backup", "random", "twice", "rebuild",
          "rollback", "backup", "staged", "random", "cancelled"]
PHASE_ORDER = ["before", "rebuild", "staged", "rollback", "backup", "random", "twice",
               "cancelled", "planted"]

# What a kill leaves at moments that no checkpoint names and a timed kill
# seldom hits, made by hand: the next run must clear each away.
PLANTED = [
    ("the staging folder's name reserved as a file, no folder yet", lambda d, n: open(
        os.path.join(d, n), "wb").close()),
    ("the staging folder made, no marker yet", lambda d, n: os.mkdir(os.path.join(d, n))),
    ("the marker half written", lambda d, n: (os.mkdir(os.path.join(d, n)), open(
        os.path.join(d, n, "Tarvelion.stage"), "wb").write(b"Tarvelion st"))),
    ("the staging folder emptied and its marker deleted, its folders not yet removed",
     lambda d, n: os.makedirs(os.path.join(d, n, "data", "maps"))),
]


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


def moved(data):
    """data with every 32nd byte one higher, as code whose addresses moved:
    the builder writes such a file as a difference body."""
    out = bytearray(data)
    out[::32] = bytes((b + 1) & 0xFF for b in out[::32])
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
        if rel in ("bin\\core.dll", "world.bin"):
            new[rel] = moved(new[rel])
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
    COLUMNS = ["kills", "killed", "torn", "lost", "not restored", "not updated",
               "lost in backup", "leftovers"]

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

    def landed(self):
        return sum(row["killed"] for row in self.by_phase.values())

    def failed(self):
        # A campaign whose kills all missed their run proved nothing.
        faults = any(row[c] for row in self.by_phase.values() for c in self.COLUMNS[2:])
        return faults or self.landed() == 0

    def print(self, out):
        out.write("%-10s" % "phase" + "".join("%15s" % c for c in self.COLUMNS) + "\n")
        total = dict.fromkeys(self.COLUMNS, 0)
        for phase in PHASE_ORDER + sorted(set(self.by_phase) - set(PHASE_ORDER)):
            row = self.by_phase.get(phase)
            if not row:
                continue
            out.write("%-10s" % phase + "".join("%15d" % row[c] for c in self.COLUMNS) + "\n")
            for c in self.COLUMNS:
                total[c] += row[c]
        out.write("%-10s" % "total" + "".join("%15d" % total[c] for c in self.COLUMNS) + "\n")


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


def ended(run):
    """Waits for the end of an unkilled run: (state, what it said last)."""
    state = run.finish(RUN_TIMEOUT)
    return state, run.log[-1][1] if run.log else "nothing"


def check_completed(fx, dest, ending, phase, label, figures):
    """A run that ended by itself: completed, the new version everywhere,
    every previous version in the backup folder, nothing left behind."""
    state, last = ending
    if state != 1:
        figures.add(phase, "not updated", len(fx.after))
        figures.fault(label, "the run ended with state %s (its last line: %s)" % (state, last))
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


def check_rolled_back(fx, dest, ending, completed_before, phase, label, figures):
    """A run that ended by itself after a cancel: the update undone, every
    file its old version (a new file may stay), nothing left behind. Unless
    a run killed before it had completed the update (completed_before: it
    had begun its last entry), whose previous versions are then no longer
    to be put back: the folder must then be wholly updated."""
    state, last = ending
    if state != 0:
        figures.add(phase, "not restored", len(fx.before))
        figures.fault(label, "the cancelled run ended with state %s (its last line: %s)" % (
            state, last))
        return
    now = {rel: digest_at(dest, rel) for rel in fx.before}
    wholly_new = completed_before and all(now[rel] == fx.after[rel] for rel in fx.replaced)
    for rel, want in sorted(fx.before.items()):
        if now[rel] != (fx.after[rel] if wholly_new else want):
            figures.add(phase, "not restored")
            figures.fault(label, "neither wholly updated nor as it was:" if completed_before
                          else "not the old version:", rel)
    for rel in killkit.leftovers_below(dest):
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
    ending = ended(run)
    return ending, Timeline(run.log)


# One run to kill. The harness stops at stop itself; otherwise the driver
# kills it delay seconds after the trigger line (the kind and occurrence of
# a checkpoint, or "started"); with neither it runs to its end. entry: the
# last entry the run may have begun when it dies.
Plan = collections.namedtuple("Plan", "stop cancel_at trigger delay text entry")


def plan_kill(rng, phase, fx, full, rollback):
    entries = full.entries()
    last = len(entries)
    staged = full.count("Staged")
    if phase == "before":
        if rng.random() < 0.5:
            return Plan("Recovered:1", None, None, 0, "stop at Recovered:1", 0)
        # Somewhere in the start: the log, the staging folder and its
        # marker, the take-over of an earlier run's leftovers.
        delay = rng.uniform(0, (full.times("Recovered") or [0.01])[0])
        return Plan(None, None, "started", delay, "%.4f s after the start" % delay, 0)
    if phase == "staged":
        j = rng.randint(1, staged)
        entry = next(n + 1 for n, e in enumerate(entries) if e[3] >= j)
        return Plan("Staged:%d" % j, None, None, 0, "stop at Staged:%d" % j, entry)
    if phase == "rebuild":
        large = [i for i, e in enumerate(entries) if fx.sizes.get(e[0].lstrip("\\"), 0) >= MiB]
        i = rng.choice(large)
        delay = rng.uniform(0, entries[i][2] - entries[i][1])
        return Plan(None, None, ("EntryBegun", i + 1), delay,
                    "%.3f s into entry %d (%s)" % (delay, i + 1, entries[i][0]), i + 1)
    if phase == "rollback":
        candidates = [k for k in range(1, last + 1) if entries[k - 1][3] > 0]
        k = rng.choice(candidates)
        if rng.random() < 0.5:
            j = rng.randint(1, entries[k - 1][3])
            return Plan("Restoring:%d" % j, k, None, 0,
                        "cancel at %d, stop at Restoring:%d" % (k, j), k)
        starts, ends = rollback.times("Restoring"), rollback.end()
        span = (ends - starts[0]) * entries[k - 1][3] / max(1, staged) if starts else 0.05
        delay = rng.uniform(0, span)
        return Plan(None, k, ("Restoring", 1), delay,
                    "cancel at %d, %.3f s into the rollback" % (k, delay), k)
    if phase == "backup":
        if rng.random() < 0.5:
            j = rng.randint(1, staged)
            return Plan("BackingUp:%d" % j, None, None, 0, "stop at BackingUp:%d" % j, last)
        starts = full.times("BackingUp")
        span = full.end() - starts[0] if starts else 0.05
        delay = rng.uniform(0, span)
        return Plan(None, None, ("BackingUp", 1), delay, "%.3f s into the backup" % delay, last)
    # The run after a kill has less to do: aim a second kill early.
    delay = rng.uniform(0, full.end() * (0.5 if phase == "early" else 1))
    return Plan(None, None, "started", delay, "%.3f s after the start" % delay, last)


def killed_run(args, fx, dest, tag, plan):
    """Runs the harness and kills it as planned: 'killed', or 'ended' (with
    the state) when the run ended before the moment came."""
    stop, cancel_at, trigger, delay = plan[:4]
    run = killkit.HarnessRun(args.launcher, args.harness, killkit.harness_args(
        killkit.windows_path(dest), killkit.windows_path(fx.patch), "Prog.exe", stop=stop,
        cancel_at=cancel_at), tag)
    try:
        if not stop and not trigger:
            return "ended", ended(run)
        if stop:
            match = lambda line: line.startswith("stopped ") or line.startswith("state ")
        elif trigger == "started":
            match = lambda line: line.startswith("started ")
        else:
            word = "checkpoint %s %d " % trigger
            match = lambda line: line.startswith(word) or line.startswith("state ")
        t, line = run.wait_for(match, RUN_TIMEOUT)
        if line is None or line.startswith("state "):
            return "ended", ended(run) if line is None else (int(line.split()[1]), line)
        if delay:
            time.sleep(max(0.0, t + delay - time.monotonic()))
        if not run.kill(args.launcher):
            return "ended", ended(run)
        return "killed", run.log
    finally:
        run.abandon()


def one_kill(args, fx, i, full, rollback, figures):
    phase = PHASES[i % len(PHASES)]
    rng = random.Random("%d/%d" % (args.seed, i))
    dest = os.path.join(args.work, "dest")
    killkit.fresh_copy(fx.installed_dir, dest)
    first = {"twice": "random", "cancelled": "staged"}.get(phase, phase)
    if phase == "cancelled" and i // len(PHASES) % 2:
        first = "random"
    plans = [plan_kill(rng, first, fx, full, rollback)]
    if phase == "twice":
        plans.append(plan_kill(rng, rng.choice(["before", "early"]), fx, full, rollback))
    if phase == "cancelled":
        # Cancelled no later than where the killed run died, so that what
        # the killed run left is rolled back rather than done again.
        k = rng.randint(1, max(1, plans[0].entry))
        plans.append(Plan(None, k, None, 0, "a run cancelled at %d" % k, k))
    figures.add(phase, "kills")
    describe = "; then ".join(p.text for p in plans)
    label = "seed %d kill %d (%s: %s)" % (args.seed, i, phase, describe)
    killed, needs_next, completed_before = 0, False, False
    entries = full.count("EntryBegun")
    for n, plan in enumerate(plans):
        outcome, ending = killed_run(args, fx, dest, "k%d-%d-%d" % (os.getpid(), i, n), plan)
        check_after_kill(fx, dest, phase, label, figures)
        if outcome == "killed":
            killed, needs_next = killed + 1, True
            completed_before |= any(line.startswith("checkpoint EntryBegun %d " % entries)
                                    for _, line in ending)
            continue
        # The run ended by itself (the moment never came, or it was meant
        # to): a completed one must have done all of its work, a cancelled
        # one must have put everything back, and the next run completes it.
        needs_next = ending[0] != 1
        if needs_next:
            check_rolled_back(fx, dest, ending, completed_before, phase,
                              label + " [ran to its end]", figures)
        else:
            check_completed(fx, dest, ending, phase, label + " [ran to its end]", figures)
        break
    all_killed = killed == len([p for p in plans if p.stop or p.trigger])
    if all_killed:
        figures.add(phase, "killed")
    if needs_next:
        # What the next run found, kept for a look when it then fails.
        snapshot = args.snapshots and os.path.join(args.snapshots, "seed%d-kill%d" % (
            args.seed, i))
        if snapshot:
            killkit.fresh_copy(dest, snapshot)
        faults = len(figures.faults)
        run = killkit.HarnessRun(args.launcher, args.harness, killkit.harness_args(
            killkit.windows_path(dest), killkit.windows_path(fx.patch), "Prog.exe"),
            "r%d-%d" % (os.getpid(), i))
        check_completed(fx, dest, ended(run), phase, label + " [next run]", figures)
        if snapshot and len(figures.faults) == faults:
            killkit.remove_tree(snapshot)
    if args.verbose:
        print("  %s: %s" % (label, "killed" if all_killed else "ran to its end"))
        sys.stdout.flush()


def run_fixture(args, seed, kills, figures):
    """Makes the fixture of one seed, runs it once unkilled and once cancelled
    to aim with, and then kills the given kills of it."""
    args.seed = seed
    fx = Fixture(seed, args.work, args.builder)
    dest = os.path.join(args.work, "dest")
    ending, full = plain_run(args, fx, dest, "full%d" % os.getpid())
    check_completed(fx, dest, ending, "unkilled", "seed %d, the unkilled run" % seed, figures)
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
    rng = random.Random(seed)
    for what, plant in PLANTED if args.only is None else []:
        killkit.fresh_copy(fx.installed_dir, dest)
        name = "BAK%x.tmp" % rng.randrange(1, 0x10000)
        plant(dest, name)
        figures.add("planted", "kills")
        run = killkit.HarnessRun(args.launcher, args.harness, killkit.harness_args(
            killkit.windows_path(dest), killkit.windows_path(fx.patch), "Prog.exe"),
            "p%d" % os.getpid())
        check_completed(fx, dest, ended(run), "planted",
                        "seed %d, %s (%s) [next run]" % (seed, what, name), figures)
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
    parser.add_argument("--only", type=int, help="replays kill ONLY of the seed's fixture")
    parser.add_argument("--work", help="work folder (default: a new temporary one)")
    parser.add_argument("--verbose", action="store_true", help="a line for every kill")
    parser.add_argument("--snapshots", help="keeps here what the run after a kill found, "
                        "for each kill whose next run then failed")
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
            # A kill depends on its fixture's seed and its number alone:
            # "seed S kill I" of any run is replayed by --seed S --only I.
            mine = chosen if args.only is not None else [i for i in chosen if i // per == f]
            if mine:
                run_fixture(args, first_seed + f, mine, figures)
            if args.only is not None:
                break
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
    if figures.landed() == 0:
        print("FAULT no kill landed: every run ended before its kill")
    print("kill test: %s" % ("FAILED" if figures.failed() else "no file torn, lost or left"))
    return 1 if figures.failed() else 0


if __name__ == "__main__":
    sys.exit(main())
