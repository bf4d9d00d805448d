"""The kill driver's verdict: a campaign fails on any fault, and on kills
that all missed their run, which would prove nothing."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kill_driver  # noqa: E402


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


if __name__ == "__main__":
    unittest.main()
