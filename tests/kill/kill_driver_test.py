"""The kill driver's verdict: a campaign fails on any fault, and on kills
that all missed their run, which would prove nothing."""
import os
import shutil
import signal
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kill_driver  # noqa: E402
import killkit  # noqa: E402


class Verdict(unittest.TestCase):
    def figures(self, rows):
        figures = kill_driver.Figures()
        for phase, column, count in rows:
            figures.add(phase, column, count)
        return figures

    def test_cases(self):
        cases = [
            ("kills that landed, no fault", [("apply", "kills", 3), ("apply", "killed", 3)], False),
            ("no kill landed", [("apply", "kills", 3)], True),
            ("a torn file", [("apply", "kills", 1), ("apply", "killed", 1), ("apply", "torn", 1)],
             True),
            ("leftovers", [("stage", "kills", 1), ("stage", "killed", 1),
                           ("stage", "leftovers", 2)], True),
            ("nothing run", [], True),
        ]
        for name, rows, failed in cases:
            with self.subTest(name):
                self.assertEqual(self.figures(rows).failed(), failed)


class HarnessGuard(unittest.TestCase):
    """kill() sends its signal to the harness alone. A run that ends on its
    own just as the kill comes is no longer readable as the harness: that
    run has ended, which is no fault; a live process that is not the harness
    still stops the driver."""

    def run_of(self, script):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        path = os.path.join(folder, "run.sh")
        with open(path, "w") as f:
            f.write(script)
        return killkit.HarnessRun("/bin/sh", path, [], "guard")

    def test_a_run_that_ended_before_the_kill(self):
        run = self.run_of("echo started\n")
        self.assertEqual(run.wait_for(lambda line: line == "started", 30)[1], "started")
        # Ended, not yet reaped, and poll() looked just before the end: the
        # moment between the driver's two looks at the process.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            with open("/proc/%d/stat" % run.process.pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    break
            time.sleep(0.05)
        run.process.poll = lambda: None
        self.assertFalse(run.kill("/bin/false"))
        self.assertIsNotNone(run.process.returncode)

    def test_a_live_process_that_is_not_the_harness(self):
        run = self.run_of("echo started\nexec sleep 30\n")
        run.wait_for(lambda line: line == "started", 30)
        run.ending_wait = 0.2
        try:
            with self.assertRaisesRegex(RuntimeError, "is not the harness"):
                run.kill("/bin/false")
            self.assertIsNone(run.process.poll())
        finally:
            os.kill(run.process.pid, signal.SIGKILL)
            run.process.wait()


if __name__ == "__main__":
    unittest.main()
