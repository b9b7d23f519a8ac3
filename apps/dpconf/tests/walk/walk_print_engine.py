#!/usr/bin/env python3
"""The configurator on the demo project, on a virtual X server, driven only
through the pointer and the keys: its print reaches a real IPP printer
(ippeveprinter, started here on a loopback port with a spool folder of its
own) as a PDF of the configuration; its save and build makes the exchange
unit, which the engine, started as the README says, then runs on the bus
with the exchange library the build made. While an engine holds the card, the
card page's test names it; once the engine has ended, the test passes.

Usage: walk_print_engine.py DPCONF MKDEMO RTENGINE OUTDIR
(exit 77 when xvfb-run, xdotool, xwd, ippeveprinter, dbus-daemon or poppler's tools are missing)
"""
import os
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402
from configurator import TAB_CARD, TAB_CONFIG, TOOL_PRINT, TOOL_SAVE, ConfiguratorWalk  # noqa: E402

CARD_TEST = (116, 337)
# The card page's status line, inside its group box.
CARD_STATUS = (90, 356, 350, 373)


class IppPrinter:
    """ippeveprinter keeping every document it receives; it needs a D-Bus
    system bus to start, so a private one runs beside it."""

    def __init__(self, folder):
        self.spool = os.path.join(folder, "spool")
        os.makedirs(self.spool)
        bus = os.path.join(folder, "bus")
        log = open(os.path.join(folder, "printer-log.txt"), "w")
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--address=unix:path=" + bus], stdout=log, stderr=log)
        xw.wait_until("the D-Bus daemon", lambda: os.path.exists(bus))
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        self.port = s.getsockname()[1]
        s.close()
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + bus)
        self.printer = subprocess.Popen(["ippeveprinter", "-p", str(self.port), "-n", "localhost", "-d", self.spool,
                                         "-k", "-f", "application/pdf", "-r", "off", "Kov Walk Printer"],
                                        env=env, stdout=log, stderr=log)
        xw.wait_until("the IPP printer to answer", self.answers)
        self.uri = "ipp://localhost:%d/ipp/print" % self.port

    def answers(self):
        if self.printer.poll() is not None:
            xw.fail("ippeveprinter ended with %s" % self.printer.returncode)
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
            return True
        except OSError:
            return False

    def documents(self):
        found = []
        for d, _, files in os.walk(self.spool):
            found += [os.path.join(d, f) for f in files if f.endswith(".pdf")]
        return sorted(found)

    def stop(self):
        for p in (self.printer, self.bus):
            p.terminate()
            p.wait()


def tool_output(*argv):
    return subprocess.run(argv, capture_output=True, encoding="utf-8", errors="replace").stdout


class Walk(ConfiguratorWalk):
    name = "walk-print"

    def __init__(self, dpconf, mkdemo, rtengine, outdir):
        super().__init__(dpconf, outdir, mkdemo)
        self.rtengine = rtengine
        self.ipp = None

    def steps(self):
        return [
            xw.Step("the demo project opens, printing to an IPP printer", self.start, needed=True),
            xw.Step("the print button's report arrives at the printer as a PDF", self.print_the_configuration),
            xw.Step("save and build makes the exchange unit", self.save_and_build),
            xw.Step("the card test names the engine that holds the card", self.card_held_by_the_engine),
            xw.Step("closing ends the program with status 0", self.close_with_status_0),
            xw.Step("the engine runs the project with the library the build made", self.run_the_engine),
        ]

    def release(self):
        if self.ipp:
            self.ipp.stop()

    # ---- steps ----------------------------------------------------------------

    def start(self):
        self.ipp = IppPrinter(os.path.join(self.home, "printer"))
        self.env = xw.fresh_env(self.home, KOV_PRINTER=self.ipp.uri, KOV_SIM_LOG=self.buslog)
        self.make_demo()
        self.open_configurator()

    def print_the_configuration(self):
        self.click(TOOL_PRINT)
        docs = xw.wait_until("a document at the printer", self.ipp.documents)
        if len(docs) != 1:
            xw.fail("%d documents at the printer" % len(docs))
        xw.wait_until("the job to end", lambda: "sent to the printer" in self.program.stderr())
        pages = [l.split()[-1] for l in tool_output("pdfinfo", docs[0]).splitlines() if l.startswith("Pages:")]
        if pages != ["1"]:
            xw.fail("the configuration printed on %s pages" % pages)
        text = tool_output("pdftotext", "-layout", docs[0], "-")
        for station in ("Equipement:2 ", "Equipement:3 ", "Equipement:4 "):
            if station not in text:
                xw.fail("no %r in the printed text: %r" % (station, text[:600]))
        if os.path.isdir(os.path.join(self.home, "print")):
            xw.fail("the job went to the print folder too")

    def save_and_build(self):
        since = time.time() - 1
        self.click(TOOL_SAVE)
        self.answer("Compilation")
        xw.wait_file(xw.find_file(self.project, "PCKOVDP.QPU") or os.path.join(self.project, "PCKOVDP.QPU"),
                     newer_than=since)

    def status_width(self):
        """How far right the card page's status text reaches (0: no text)."""
        rows = xw.grab(self.main).region(CARD_STATUS)
        columns = [x for row in rows for x, px in enumerate(row) if xw.is_dark(px)]
        return max(columns, default=-1) + 1

    def card_held_by_the_engine(self):
        env = dict(self.env)
        env.pop("KOV_SIM_LOG")
        engine = subprocess.Popen([self.rtengine], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  encoding="utf-8", errors="replace")
        try:
            held = os.path.join("/dev/shm", self.env["KOV_SHM_PREFIX"] + "SIMCARD")
            xw.wait_until("the engine to hold the card", lambda: os.path.exists(held) or engine.poll() is not None)
            if engine.poll() is not None:
                xw.fail("the engine ended with %s: %s" % (engine.returncode, engine.stderr.read()[-400:]))
            self.click(TAB_CARD)
            self.click(CARD_TEST)
            time.sleep(1.5)
            refused = self.status_width()
            subprocess.run(["import", "-window", str(self.main), os.path.join(self.outdir, "walk-card-held.png")],
                           check=False)
        finally:
            engine.send_signal(2)
            _, said = engine.communicate(timeout=xw.TIMEOUT)
        if engine.returncode != 0:
            xw.fail("the engine ended with %s: %s" % (engine.returncode, said[-400:]))
        self.click(CARD_TEST)
        time.sleep(1.5)
        free = self.status_width()
        subprocess.run(["import", "-window", str(self.main), os.path.join(self.outdir, "walk-card-free.png")],
                       check=False)
        # "Carte OK" is about 45 pixels wide, "card in use by rtengine (pid N)" three times that.
        if not 0 < free < 80 or refused < free + 60:
            xw.fail("the status did not name the engine, then pass (%d, then %d pixels of text)" % (refused, free))
        self.click(TAB_CONFIG)

    def run_the_engine(self):
        # The README's command, ended after a number of runs.
        if os.path.exists(self.buslog):
            os.remove(self.buslog)
        r = subprocess.run([self.rtengine, "--cycles", "40"], env=self.env, capture_output=True,
                           encoding="utf-8", errors="replace", timeout=xw.TIMEOUT * 3)
        if r.returncode != 0:
            xw.fail("the engine ended with %s: %s" % (r.returncode, r.stderr.strip()[-400:]))
        if "Not Found" in r.stderr:
            xw.fail("the engine said: " + r.stderr.strip()[-400:])
        with open(self.buslog, encoding="latin-1") as f:
            answers = {l.split()[1] for l in f if len(l.split()) > 2}
        for s in ("S2", "S3", "S4"):
            if s not in answers:
                xw.fail("station %s never answered the engine's master" % s[1:])


if __name__ == "__main__":
    xw.main(Walk, tools=("ippeveprinter", "dbus-daemon", "pdfinfo", "pdftotext"))
