#!/usr/bin/env python3
"""Power cuts during an update run, on a volume with hard links and on one
without (the copy fallbacks, by the applier's test switch).

For each path, one update run of a small fixture is recorded with strace
(the harness under wine and the wineserver, which makes the renames, links
and deletions). From the record, power_cut.py builds the states that a cut
just before each name operation or flush, or after the last call, can leave
under its model (unflushed data lost: old content, empty, or a prefix; name
operations kept in order). Each state is written into the destination
folder, and the same package runs again. A state fails when:
  torn at the cut  a file of the program that is neither its old nor its
                   new version (before the rerun)
  log lost         the cut after the completed run leaves a log other than
                   the one the run wrote
  rerun failed     the rerun does not complete (state 1)
  not updated      a file that is not its new version after the rerun
  backup not whole the backup folder lacks the previous version of a file
                   the update replaced, or holds another content
  leftovers        a BAK*.tmp folder or PCH*.tmp file, or a stray file
Prints the states tried and failed by path; exits 1 when any failed (0 with
--expect-failures when some did, which is how the unflushed copies of the
past are shown to be caught).

  crash_states.py --harness EXE --builder PATH --launcher SCRIPT
                  [--paths link,copy] [--cuts N] [--work DIR] [--verbose]
                  [--expect-failures]
"""

import argparse
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import killkit  # noqa: E402
import power_cut  # noqa: E402

MAIN = "bin\\Prog.exe"
BACKUP = "Tarvelion.bak"
LOG = "Tarvelion.log"
USER_FILE = "notes.txt"
RUN_TIMEOUT = 120
SWITCH = "TARVELION_TEST_COPY_FALLBACKS"


def make_fixture(seed):
    """(old, new, installed): small files, so that strace can keep every
    byte written: patched files, one in a subfolder, an attached file that
    overwrites the installed one, an added file and a file of the user's."""
    rng = random.Random(seed)
    old, new = {}, {}
    for rel, size in [(MAIN, 48 * 1024), ("bin\\core.dll", 40 * 1024),
                      ("data\\maps\\world.dat", 20 * 1024), ("readme.txt", 3000)]:
        old[rel] = rng.randbytes(size)
        data = bytearray(old[rel])
        for _ in range(3):
            at = rng.randrange(len(data))
            data[at:at + 200] = rng.randbytes(300)
        new[rel] = bytes(data)
    old["lang\\same.txt"] = new["lang\\same.txt"] = rng.randbytes(2000)
    new["config\\defaults.cfg"] = rng.randbytes(6000)
    new["plugins\\added.bin"] = rng.randbytes(9000)
    installed = dict(old)
    installed["config\\defaults.cfg"] = rng.randbytes(5000)
    installed[USER_FILE] = b"the user's own notes\r\n"
    return old, new, installed


def by_windows_path(tree):
    return {rel.replace(os.sep, "\\"): data for rel, data in tree.items()}


def server_pid():
    """The pid of the wineserver of this prefix: it works from a folder
    named after the prefix's device and inode."""
    prefix = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.tarvelion-wine")
    st = os.stat(prefix)
    want = "server-%x-%x" % (st.st_dev, st.st_ino)
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % pid) as f:
                if not f.read().startswith("wineserver"):
                    continue
            if os.path.basename(os.readlink("/proc/%s/cwd" % pid)) == want:
                return int(pid)
        except OSError:
            continue
    return None


def strace_command(out):
    return ["strace", "-f", "-ttt", "-y", "-xx", "-s", str(4 << 20), "-qq", "-o", out,
            "-e", "trace=" + ",".join(power_cut.TRACED)]


def record_run(args, fx, dest, env, work):
    """Runs the update once under strace; the calls of the harness and of
    the wineserver, in the order they were made, and the harness's output."""
    # The persistent wineserver of the prefix, made sure of and then traced.
    subprocess.run(["wineserver", "-p"], env=env, capture_output=True)
    subprocess.run([args.launcher, "cmd", "/c", "exit"], env=env, capture_output=True)
    pid = server_pid()
    if pid is None:
        raise RuntimeError("no wineserver found for the prefix")
    server_log, client_log = os.path.join(work, "server.trace"), os.path.join(work,
                                                                              "client.trace")
    tracer = subprocess.Popen(strace_command(server_log) + ["-p", str(pid)],
                              stderr=subprocess.DEVNULL)
    for _ in range(100):
        with open("/proc/%d/status" % pid) as f:
            if any(line.startswith("TracerPid:") and line.split()[1] != "0" for line in f):
                break
        time.sleep(0.05)
    else:
        tracer.kill()
        raise RuntimeError("strace did not attach to the wineserver")
    try:
        done = subprocess.run(strace_command(client_log) + [args.launcher, args.harness, "run"] +
                              killkit.harness_args(killkit.windows_path(dest),
                                                   killkit.windows_path(fx["patch"]),
                                                   "Prog.exe", backup_folder=BACKUP),
                              env=env, capture_output=True, text=True, timeout=RUN_TIMEOUT)
    finally:
        tracer.send_signal(signal.SIGINT)
        tracer.wait(timeout=30)
    calls = power_cut.read_strace(client_log) + power_cut.read_strace(server_log)
    calls.sort(key=lambda c: c.time)
    return calls, done.stdout


def run_state(stdout):
    for line in stdout.splitlines():
        if line.startswith("state "):
            return int(line.split()[1])
    return None


def rerun(args, fx, dest, env):
    done = subprocess.run([args.launcher, args.harness, "run"] + killkit.harness_args(
        killkit.windows_path(dest), killkit.windows_path(fx["patch"]), "Prog.exe",
        backup_folder=BACKUP), env=env, capture_output=True, text=True, timeout=RUN_TIMEOUT)
    return run_state(done.stdout)


def check_state(args, fx, dest, env, label, state, final_log):
    """The faults of one cut state, as lines."""
    faults = []
    installed, new = fx["installed"], fx["new"]
    at_cut = by_windows_path({rel: data for rel, data in state.items() if data is not None})
    for rel in sorted(set(installed) | set(new)):
        have = at_cut.get(rel)
        if have is None and rel not in installed:
            continue
        if have not in (installed.get(rel), new.get(rel)):
            faults.append("torn at the cut: %s (%s)" % (
                rel, "missing" if have is None else "%d bytes" % len(have)))
    if label.startswith("after the run") and at_cut.get(LOG) != final_log:
        faults.append("log lost: %d bytes of %d" % (len(at_cut.get(LOG) or b""),
                                                   len(final_log)))
    power_cut.materialize(dest, state)
    ending = rerun(args, fx, dest, env)
    if ending != 1:
        faults.append("rerun failed: state %s" % ending)
    now = killkit.tree_digests(dest, skip_top=[LOG, BACKUP])
    for rel, data in sorted(new.items()):
        if now.get(rel) != killkit.digest(data):
            faults.append("not updated: %s" % rel)
    backup = killkit.tree_digests(os.path.join(dest, BACKUP))
    for rel, data in sorted(installed.items()):
        if rel in new and new[rel] != data and backup.get(rel) != killkit.digest(data):
            faults.append("backup not whole: %s %s" % (
                rel, "missing" if rel not in backup else "holds another content"))
    for rel in killkit.leftovers_below(dest):
        faults.append("leftovers: %s" % rel)
    for rel in sorted(now):
        if rel not in new and rel != USER_FILE and not killkit.is_run_leftover(
                rel.split("\\")[0]):
            faults.append("leftovers: stray %s" % rel)
    return faults


def chosen_cuts(cuts, count):
    """All cuts, or those of count cut points spread evenly, the one after
    the run always among them."""
    points = []
    for label, _ in cuts:
        point = label.rsplit(", ", 1)[0]
        if point not in points:
            points.append(point)
    if count and count < len(points):
        step = (len(points) - 1) / max(1, count - 1)
        keep = {points[round(i * step)] for i in range(count)} | {points[-1]}
        cuts = [c for c in cuts if c[0].rsplit(", ", 1)[0] in keep]
        points = [p for p in points if p in keep]
    return cuts, len(points)


def run_path(args, fx, path, work):
    env = dict(os.environ)
    env.pop(SWITCH, None)
    if path == "copy":
        env[SWITCH] = "1"
    dest = os.path.join(work, path, "dest")
    killkit.fresh_copy(fx["installed_dir"], dest)
    calls, stdout = record_run(args, fx, dest, env, os.path.join(work, path))
    if run_state(stdout) != 1:
        raise RuntimeError("the recorded run did not complete:\n" + stdout)
    final_log = open(os.path.join(dest, LOG), "rb").read()

    killkit.fresh_copy(fx["installed_dir"], dest)
    wine_prefix = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.tarvelion-wine")
    z = [(os.path.join(p, "dosdevices", "z:"), "") for p in {wine_prefix,
                                                            os.path.realpath(wine_prefix)}]
    recording = power_cut.Recording(dest, z)
    recording.replay(calls)
    cuts, points = chosen_cuts(recording.cuts, args.cuts)
    failed = 0
    for label, state in cuts:
        faults = check_state(args, fx, dest, env, label, state, final_log)
        if faults:
            failed += 1
        if faults or args.verbose:
            print("%s: %s: %s" % (path, label, "; ".join(faults) or "ok"), flush=True)
    return points, len(cuts), failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--harness", required=True)
    parser.add_argument("--builder", required=True)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--paths", default="link,copy")
    parser.add_argument("--cuts", type=int, default=0, help="cut points per path; 0 for all")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--work")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--expect-failures", action="store_true")
    args = parser.parse_args()

    work = args.work or tempfile.mkdtemp(prefix="crash_states.")
    old, new, installed = make_fixture(args.seed)
    fx = {"installed": installed, "new": new}
    for name, tree in [("old", old), ("new", new), ("installed", installed)]:
        fx[name + "_dir"] = os.path.join(work, "fixture", name)
        if os.path.exists(fx[name + "_dir"]):
            killkit.remove_tree(fx[name + "_dir"])
        killkit.write_tree(fx[name + "_dir"], tree)
    fx["patch"] = os.path.join(work, "fixture", "patch.dat")
    killkit.run_builder(args.builder, fx["old_dir"], fx["new_dir"], MAIN, fx["patch"])

    total_failed = 0
    print("%-6s %10s %8s %8s" % ("path", "cut points", "states", "failed"))
    for path in args.paths.split(","):
        points, tried, failed = run_path(args, fx, path, work)
        total_failed += failed
        print("%-6s %10d %8d %8d" % (path, points, tried, failed), flush=True)
    if not args.work:
        killkit.remove_tree(work)
    if args.expect_failures:
        return 0 if total_failed else 1
    return 1 if total_failed else 0


if __name__ == "__main__":
    sys.exit(main())
