#!/usr/bin/env python3
"""What a station can carry, on a virtual X server, driven only through the
pointer and the keys: a module past its GSD file's limits is refused, and a
module of inputs and outputs when one row is free; the watchdog cell takes
only what Set_Prm's factors carry; a loaded record of inputs and outputs
shows its outputs on a row whose typed variable is saved and sent; a station
whose only module has no data shows its state on the live page; without a
card, the scan and the live page say so.

Usage: walk_limits.py DPCONF MKDEMO DATADIR OUTDIR   (exit 77 when xvfb-run, xdotool or xwd is missing)
"""
import os
import shutil
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402
from configurator import (DIALOGUES, LISTS_AND_GRID, RECORD, RECORDS, SCAN, TAB_CARD, TAB_CONFIG,  # noqa: E402
                          TAB_LIVE, TOOL_SAVE, ConfiguratorWalk, demo_bus, live_cell)

# A station of our own whose GSD file allows little: 6 bytes in, 4 out.
SMALL_GSD = """\
#Profibus_DP
Vendor_Name = "Kovant"
Model_Name = "KLIM head"
Ident_Number = 0x0C77
Modular_Station = 1
Max_Module = 4
Max_Input_Len = 6
Max_Output_Len = 4
Max_Data_Len = 8
Module = "4 DI" 0x13
EndModule
Module = "2 DI" 0x11
EndModule
Module = "2 DO" 0x21
EndModule
Module = "2 DIO" 0x31
EndModule
Module = "Nop" 0x00
EndModule
"""
# Its module list: the head, then the modules sorted.
SMALL_HEAD, SMALL_2DI, SMALL_2DIO, SMALL_4DI = 1, 2, 3, 5
# WALKMOD.GSD's: the head, then "8 DI", "8 DIO", "8 DO", "Interface module".
MOD_HEAD, MOD_INTERFACE = 1, 5

# The default bus, and the modular station the walk adds as station 5 with
# only its interface module (no data).
BUS = demo_bus(more="""\
station 5
ident 0x0B66
cfg 0x00
prmlen 3
""")

# The scan's list on the card page.
SCAN_LIST = (497, 296, 610, 386)

RECORD_LAYOUT = struct.Struct("<BHHH256s256sH256s256sHH256s256sH256s")


def slot(text):
    raw = text.encode("cp1252")
    return bytes([len(raw)]) + raw.ljust(255, b"\0")


def record(head=False, station=0, model="", gsd="", cfg="", inputs=0, outputs=0, stock=""):
    return RECORD_LAYOUT.pack(1 if head else 0, 1, station, 0, slot(""), slot(cfg), 0, slot(gsd), slot(model),
                              inputs, outputs, slot(""), slot(stock), 0, slot(""))


def fields(data, row):
    """(station, inputs, outputs, watchdog, storage variable) of a .DP record, rows from 1."""
    r = data[(row - 1) * RECORD:row * RECORD]
    station = struct.unpack_from("<H", r, 3)[0]
    inputs, outputs = struct.unpack_from("<HH", r, 1033)
    watchdog = struct.unpack_from("<H", r, 1549)[0]
    stock = r[1294:1294 + r[1293]].decode("latin-1")
    return station, inputs, outputs, watchdog, stock


class Walk(ConfiguratorWalk):
    name = "walk-limits"
    boxes_after_failure = ("Erreur", "Compilation", "Dialogues", "Fichier configuration", "Sauvegarde")

    def __init__(self, dpconf, mkdemo, datadir, outdir):
        super().__init__(dpconf, outdir, mkdemo, bus=BUS)
        self.gsd_folder = os.path.join(self.home, "gsd")
        os.makedirs(self.gsd_folder)
        shutil.copy(os.path.join(datadir, "WALKMOD.GSD"), self.gsd_folder)
        self.small_gsd = os.path.join(self.gsd_folder, "KLIM.GSD")
        with open(self.small_gsd, "w", newline="\r\n") as f:
            f.write(SMALL_GSD)

    def steps(self):
        return [
            xw.Step("the demo project is made and opened", self.setup, needed=True),
            xw.Step("a station whose only module has no data shows its state on the live page",
                    self.station_without_data_on_the_live_page),
            xw.Step("a module past its GSD file's limit is refused", self.module_past_the_gsd_limit_is_refused),
            xw.Step("the watchdog cell takes what Set_Prm's factors carry", self.watchdog_takes_what_can_be_sent),
            xw.Step("a loaded record of inputs and outputs shows its outputs on a saved row",
                    self.loaded_record_of_both_directions),
            xw.Step("a module of two rows is refused when one row is free", self.module_of_two_rows_with_one_row_free),
            xw.Step("without a card the scan and the live page say so", self.no_card_is_told),
        ]

    # ---- helpers ------------------------------------------------------------

    def start(self, **settings):
        self.open_configurator(dict(self.env, **settings), cwd=self.gsd_folder, settle=0)
        xw.xdotool("windowmove", "--sync", self.main, 0, 0, check=False)
        self.wait_drawn()

    def no_box(self, title_start, wait=2.0):
        time.sleep(wait)
        if xw.box(title_start):
            xw.fail("a box %r came" % title_start)

    def project_files(self):
        """Each file of the project with its time and bytes."""
        files = {}
        for name in os.listdir(self.project):
            path = os.path.join(self.project, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    files[name] = (os.stat(path).st_mtime_ns, f.read())
        return files

    def save(self):
        self.click(TOOL_SAVE)
        self.answer("Compilation", drawn=True)

    # ---- steps ----------------------------------------------------------------

    def setup(self):
        self.make_demo()
        self.demo = self.dp()
        self.used = max(r for r in range(1, RECORDS + 1) if fields(self.demo, r)[0])
        self.start()

    def station_without_data_on_the_live_page(self):
        # Station 5: the modular head and its interface module (no data).
        head = self.used + 1
        self.show_gsd(2)
        self.add(MOD_HEAD, head)
        self.add(MOD_INTERFACE, head + 1)
        self.save()
        # Its one row follows the demo's 16 byte rows; it shows what station
        # 4's last row shows once both exchange: "Ok".
        row, station4 = 17, 16
        self.click(TAB_LIVE)
        self.click(DIALOGUES)
        xw.wait_until("the live exchange to start", lambda: len(self.bus_lines()) > 50, timeout=30)

        def same_as_station4():
            pic = xw.grab(self.main)
            ok = live_cell(3, station4)
            return xw.dark_pixels(pic, ok) > 0 and pic.region(live_cell(3, row)) == pic.region(ok)
        try:
            xw.wait_until("station 5's state to show Ok", same_as_station4, timeout=30)
            self.shot("no-data-station")
            pic = xw.grab(self.main)
            if xw.dark_pixels(pic, live_cell(0, row)) == 0 or xw.dark_pixels(pic, live_cell(1, row)) == 0:
                xw.fail("station 5's row shows no number or type")
            if xw.dark_pixels(pic, live_cell(0, row + 1)):
                xw.fail("a row follows station 5's")
        finally:
            self.click(DIALOGUES)
            time.sleep(2)
            self.click(TAB_CONFIG)
            time.sleep(1)

    def module_past_the_gsd_limit_is_refused(self):
        # Station 6 of KLIM.GSD: 4 bytes in, then 4 more where 6 are allowed.
        head = self.used + 3
        self.small_head = head
        self.show_gsd(1)
        self.add(SMALL_HEAD, head)
        self.add(SMALL_4DI, head + 1)
        self.add(SMALL_4DI)
        self.answer("Erreur", drawn=True, shot="gsd-limit")
        xw.wait_still(self.main, "the grid", LISTS_AND_GRID)
        if self.row_shown(head + 2):
            xw.fail("the refused module was added")
        self.save()
        data = self.dp()
        if fields(data, head + 2)[0]:
            xw.fail("the refused module was saved")
        if sum(fields(data, r)[1] for r in range(1, RECORDS + 1) if fields(data, r)[0] == fields(data, head)[0]) != 4:
            xw.fail("station 6 does not carry 4 input bytes")

    def watchdog_takes_what_can_be_sent(self):
        self.type_into(7, self.small_head, "257")
        self.answer("Erreur", drawn=True, shot="watchdog")
        self.type_into(7, self.small_head, "300")
        self.no_box("Erreur")
        self.save()
        watchdog = fields(self.dp(), self.small_head)[3]
        if watchdog != 300:
            xw.fail("the watchdog saved is %d, typed 257 then 300" % watchdog)

    def loaded_record_of_both_directions(self):
        # Station 2's module as another tool may save it: one record of 2
        # bytes in and 2 out, the row below it empty.
        self.stop_program()
        data = bytearray(self.dp())
        both = data[RECORD:2 * RECORD]
        if struct.unpack_from("<HH", both, 1033) != (2, 0) or fields(bytes(data), 3)[2] != 2:
            xw.fail("the demo's station 2 is not laid out as expected")
        struct.pack_into("<H", data, RECORD + 1035, 2)
        data[2 * RECORD:3 * RECORD] = bytes(RECORD)
        self.write_dp(bytes(data))
        self.start()
        # The output row is a record of its own: its variable is typed and saved.
        self.shot("both-directions")
        self.type_into(5, 3, "Out2_1")
        self.save()
        station, inputs, outputs, _, stock = fields(self.dp(), 3)
        if (station, inputs, outputs, stock) != (2, 0, 2, "Out2_1"):
            xw.fail("row 3 was saved as station %d, %d in, %d out, %r" % (station, inputs, outputs, stock))
        if fields(self.dp(), 2)[2] != 0:
            xw.fail("row 2 still holds the outputs")
        with open(xw.find_file(self.project, "PCKOVDP.Pas"), encoding="latin-1") as f:
            script = f.read()
        if "Move(Out2_1,TabloS[0],2);" not in script or "Move(In2_1,TabloS" in script:
            xw.fail("the script does not send the outputs from Out2_1")

    def module_of_two_rows_with_one_row_free(self):
        # 127 rows in use, the last of them KLIM.GSD's head station; row 128 free.
        self.stop_program()
        data = bytearray(self.demo)
        for row in range(self.used + 1, 127):
            data[(row - 1) * RECORD:row * RECORD] = record(True, 7 + row - self.used - 1, "Filler %d" % row)
        data[126 * RECORD:127 * RECORD] = record(True, 125, "KLIM head", "C:" + self.small_gsd.replace("/", "\\"))
        data[127 * RECORD:128 * RECORD] = bytes(RECORD)
        self.write_dp(bytes(data))
        self.start()
        self.show_gsd(1)
        self.add(SMALL_2DIO)
        self.answer("Erreur", drawn=True, shot="two-rows")
        self.save()
        if fields(self.dp(), 128)[0]:
            xw.fail("half of the module was added to the last row")
        self.add(SMALL_2DI)
        time.sleep(1)
        xw.key("Escape", pause=0.5)
        self.save()
        if fields(self.dp(), 128)[:2] != (125, 2):
            xw.fail("a module of one row was not added to the last row: %r" % (fields(self.dp(), 128),))

    def no_card_is_told(self):
        self.stop_program()
        self.write_dp(self.demo)
        self.start(KOV_CARD="none")
        self.click(TAB_CARD)
        time.sleep(1)
        if xw.dark_pixels(xw.grab(self.main), SCAN_LIST):
            xw.fail("the scan's list shows something before the scan")
        self.click(SCAN)
        xw.wait_until("the scan's list to say there is no card",
                      lambda: xw.dark_pixels(xw.grab(self.main), SCAN_LIST) > 20, timeout=10)
        self.shot("no-card-scan")
        # The project's unit was built with the card: a machine without one
        # rewrites none of its files.
        before = self.project_files()
        self.click(TAB_LIVE)
        self.click(DIALOGUES)
        self.answer("Dialogues", drawn=True, shot="no-card-live")
        self.click(DIALOGUES)
        self.no_box("Dialogues")
        self.click(TAB_CONFIG)
        changed = sorted(n for n in set(before) | set(self.project_files())
                         if before.get(n) != self.project_files().get(n))
        if changed:
            xw.fail("the live page without a card changed the project's %s" % ", ".join(changed))


if __name__ == "__main__":
    xw.main(Walk)
