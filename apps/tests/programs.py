"""What the tests of the programs' command lines share: a user of their own
(a home under the temp folder, the simulated card, no display), the
programs run from the build's folder as that user's terminal runs them, and
checks that are all made before the test fails.
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile

# The shared areas of the programs a test starts carry the test launcher's
# run tag, so what a killed program leaves goes with the run.
SHM_PREFIX = "kovtest.%s.%%s%%d." % os.environ.get("KOV_TEST_RUN", "0")

TIMEOUT = 120  # seconds; the programs may run under emulation

# A program that opens the simulated bus from the current project's table
# and exchanges with the demo bus's stations at every run.
EXCHANGE = """PROGRAM X;
FUNCTION OpenComDP(Vitesse, Adresse : INTEGER) : BOOLEAN; STDCALL 'Kovdp10.dll';
FUNCTION SendValue(SlaveNB : INTEGER; VAR DataS, DataR) : BOOLEAN; STDCALL 'Kovdp10.dll';
VAR S, R : ARRAY [0..300] OF BYTE; OPENED, SENT : BOOLEAN; N : INTEGER;
BEGIN
  IF START_PROG THEN OPENED := OpenComDP(500000, -254083072);
  FOR N := 2 TO 4 DO SENT := SendValue(N, S, R);
END.
"""

# A program for the engine to run, and the project's list of units naming it.
PROGRAM = "PROGRAM P;\nVAR N : INTEGER;\nBEGIN\n  N := 6 * 7;\nEND.\n"


class User:
    """A user with a home of their own; `name` tells apart the home and the
    shared areas of each test."""

    def __init__(self, bin_dir, name, **settings):
        self.bin_dir = bin_dir
        self.home = tempfile.mkdtemp(prefix="kov-%s-" % name)
        self.env = dict(os.environ)
        self.env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_DATA_HOME=os.path.join(self.home, "data"), KOV_CARD="sim",
                        KOV_SHM_PREFIX=SHM_PREFIX % (name, os.getpid()))
        self.env.update(settings)
        self.env.pop("DISPLAY", None)
        self.failures = []

    def run(self, argv, cwd, limits=None, timeout=TIMEOUT, env=None):
        """Runs a program of the build in a folder; its exit status, output and error output.
        `limits` maps resource.RLIMIT_* to the soft limit the program (and only it) gets;
        `env` holds settings for this run only."""
        def limit():
            for what, value in (limits or {}).items():
                hard = resource.getrlimit(what)[1]
                resource.setrlimit(what, (value if hard == resource.RLIM_INFINITY else min(value, hard), hard))
        r = subprocess.run([os.path.join(self.bin_dir, argv[0])] + argv[1:], env=dict(self.env, **(env or {})), cwd=cwd,
                           capture_output=True, encoding="utf-8", errors="replace", timeout=timeout,
                           preexec_fn=limit if limits else None)
        return r.returncode, r.stdout, r.stderr

    def check(self, ok, what):
        if not ok:
            self.failures.append(what)
            print("FAIL: " + what, file=sys.stderr)

    def exchange_project(self, folder):
        """The demo project in folder, made current, with a program of its own
        for the engine that opens the bus from the project's table and
        exchanges with its stations at every run (the configurator's save
        and build would make the real exchange unit)."""
        code, out, err = self.run(["mkdemo", "--current", "--", folder], self.home)
        self.check(code == 0, "mkdemo: exit %d, %r" % (code, err))
        with open(os.path.join(folder, "X.pas"), "w") as f:
            f.write(EXCHANGE)
        code, out, err = self.run(["qpc", "X.pas"], folder)
        self.check(code == 0, "qpc X.pas: exit %d, %r" % (code, err))
        with open(os.path.join(folder, "Serveur.cfg"), "w") as f:
            f.write("X\r\n")
        # The card's speed, as the configurator saves it with the table: the
        # simulated card starts at it.
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "kovant", "registry"), "a") as f:
            f.write('\n[SOFTWARE\\KOVANT\\DPM510]\n"Speed"="500000"\n')

    def write_program(self, folder):
        """Puts PROGRAM into a project folder as P.pas, listed in its Serveur.cfg."""
        with open(os.path.join(folder, "P.pas"), "w") as f:
            f.write(PROGRAM)
        with open(os.path.join(folder, "Serveur.cfg"), "w") as f:
            f.write("P\r\n")


def main(name, test, passed, **settings):
    """Runs test(user) for a user of its own, the build's folder of programs
    the first argument; exits 1 when a check failed, else says what passed."""
    user = User(sys.argv[1], name, **settings)
    try:
        test(user)
    finally:
        shutil.rmtree(user.home, ignore_errors=True)
    if user.failures:
        sys.exit(1)
    print(passed)
