#!/usr/bin/env python3
"""Parameter blocks longer than a record's text holds as "$hh" items, on a
virtual X server, driven only through the pointer and the keys: a module of
92 parameter bytes is stored whole (its list in decimal) and sent whole in
Set_Prm, byte for byte; a head station of 214 parameter bytes and a module
of 150 identifiers, which no form of the list fits, are refused with a box.
A press on a module line let go where it went down, then a click on the
grid, adds nothing; and a maker's file that continues its texts over lines
before its parameter blocks gives a head and a module whose parameters are
stored and sent byte for byte. A station of signed parameters and of
value names above a byte gets its defaults, takes signed numbers typed into
the module's parameter screen and names chosen there, and saves and sends
them byte for byte. Two GSD folders whose names differ in letter case only
are two lines of the folder list, each opening its own folder, and a station
added from either names its own file.

Usage: walk_params.py DPCONF MKDEMO OUTDIR   (exit 77 when xvfb-run, xdotool or xwd is missing)
"""
import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402
from configurator import (DIALOGUES, LISTS_AND_GRID, MODULE_PARAMETERS, MODULES_LINE1, RECORD,  # noqa: E402
                          RECORDS, TAB_CONFIG, TAB_LIVE, TOOL_SAVE, ConfiguratorWalk, cell, demo_bus,
                          is_choice_list, is_selection)


def listed(item, n):
    return ",".join([item] * n)


HEAD_PRM = [5, 6, 7]
# The module's 92 bytes: zeros, with the defaults 2, 12, 16, 16, 1 from byte 64.
MODULE_PRM = [0] * 64 + [2, 12, 16, 16, 1] + [0] * 23
IDENT = 0x0C78

# A head of our own with a module of 92 parameter bytes ("$hh" items would
# take 367 characters) and one of 150 identifiers, 50 bytes of inputs (349
# characters even in decimal).
LONG_GSD = """\
#Profibus_DP
Vendor_Name = "Kovant"
Model_Name = "KLONG head"
Ident_Number = 0x0C78
Modular_Station = 1
Max_Module = 4
Max_Input_Len = 200
Max_Output_Len = 200
Max_Data_Len = 400
User_Prm_Data_Len = 3
User_Prm_Data = 0x05,0x06,0x07
Module = "92 prm" 0x13
Ext_Module_Prm_Data_Len = 92
Ext_User_Prm_Data_Const(64) = 0x02,0x0C,0x10,0x10,0x01
EndModule
Module = "150 ids" %s,%s
EndModule
""" % (listed("0x10", 50), listed("0x00", 100))
# A head of 214 parameter bytes: 427 characters at the least.
HUGE_GSD = """\
#Profibus_DP
Vendor_Name = "Kovant"
Model_Name = "KHUGE head"
Ident_Number = 0x0C79
Modular_Station = 1
User_Prm_Data_Len = 214
User_Prm_Data = %s
""" % listed("0x00", 214)
# A head and a module of our own whose texts go on over lines (a backslash
# at the line's end) before their parameter blocks.
CONT_GSD = """\
#Profibus_DP
Vendor_Name = "Kovant"
Model_Name = "KCONT head"
OrderNumber = "KC-300"
Ident_Number = 0x0C7A
Modular_Station = 1
Max_Module = 4
Module = "cont module" 0x13
Ext_Module_Prm_Data_Len = 4
Info_Text = "A module whose text goes on \\
over a second line"
Ext_User_Prm_Data_Const(0) = 0x21,0x22,0x23,0x24
EndModule
Info_Text = "A head whose text goes on \\
over lines; \\
its parameters follow it."
User_Prm_Data_Len = 3
User_Prm_Data = 0x0A,0x0B,0x0C
"""
CONT_HEAD_PRM, CONT_MODULE_PRM = [0x0A, 0x0B, 0x0C], [0x21, 0x22, 0x23, 0x24]
CONT_IDENT = 0x0C7A
# A head and a module of our own whose parameters are signed, or named by
# values above a byte; the constants under them are written over by the
# defaults.
SIGNED_GSD = """\
#Profibus_DP
Vendor_Name = "Kovant"
Model_Name = "KSIG head"
Ident_Number = 0x0C7B
Modular_Station = 1
Max_Module = 4
PrmText = 3
Text(1000) = "thousand"
Text(2000) = "two thousand"
Text(300) = "three hundred"
EndPrmText
PrmText = 4
Text(8995) = "low"
Text(9000) = "middle"
Text(9252) = "high"
EndPrmText
PrmText = 5
Text(-1) = "minus one"
Text(-200) = "minus two hundred"
EndPrmText
ExtUserPrmData = 10 "Offset"
Signed8 -2 -100-100
EndExtUserPrmData
ExtUserPrmData = 11 "Upper limit"
Signed16 32511 -32768-32767
EndExtUserPrmData
ExtUserPrmData = 12 "Lower limit"
Signed16 -32512 -32768-32767
EndExtUserPrmData
ExtUserPrmData = 13 "Scale"
Signed32 -100000 -1000000-1000000
EndExtUserPrmData
ExtUserPrmData = 14 "Period"
Unsigned16 1000 300-2000
Prm_Text_Ref = 3
EndExtUserPrmData
ExtUserPrmData = 15 "Range"
Unsigned16 8995 8995-9252
Prm_Text_Ref = 4
EndExtUserPrmData
ExtUserPrmData = 16 "Trim"
Signed16 -1 -200--1
Prm_Text_Ref = 5
EndExtUserPrmData
ExtUserPrmData = 17 "Bias"
Signed16 0xFF80 -32768-32767
EndExtUserPrmData
Ext_User_Prm_Data_Const(0) = 0x00,0x00,0x00
Ext_User_Prm_Data_Ref(0) = 10
Ext_User_Prm_Data_Ref(1) = 12
Module = "AI signed" 0x51
Ext_Module_Prm_Data_Len = 17
Ext_User_Prm_Data_Const(1) = 0x7F,0xFF,0x80,0x00
Ext_User_Prm_Data_Ref(0) = 10
Ext_User_Prm_Data_Ref(1) = 11
Ext_User_Prm_Data_Ref(3) = 12
Ext_User_Prm_Data_Ref(5) = 13
Ext_User_Prm_Data_Ref(9) = 14
Ext_User_Prm_Data_Ref(11) = 15
Ext_User_Prm_Data_Ref(13) = 16
Ext_User_Prm_Data_Ref(15) = 17
EndModule
"""
SIGNED_IDENT = 0x0C7B
# Offset, Upper limit, Lower limit, Scale, Period, Range, Trim, Bias: most
# significant byte first, the signed ones in two's complement.
SIGNED_MODULE_LAYOUT = ">bhhiHHhh"
SIGNED_HEAD_PRM = list(struct.pack(">bh", -2, -32512))
SIGNED_MODULE_DEFAULTS = list(struct.pack(SIGNED_MODULE_LAYOUT, -2, 32511, -32512, -100000, 1000, 8995, -1, -128))
# The module's parameter screen: rows of 18 pixels from y 47, values at x 300.
PARAM_VALUE_X, PARAM_ROW1_Y, PARAM_ROW = 300, 47, 18
PARAM_GRID = (2, 38, 440, 360)
# Two folders of the GSD folder whose names differ in letter case only, and
# a third in mixed case without a twin, each with a file of one name: a head
# with one module, the ident telling them apart.
CASE_FOLDERS = (("Case", "UPPER head", 0x0C7C), ("case", "lower head", 0x0C7D), ("Vend", "vendor head", 0x0C7E))
CASE_GSD = """\
#Profibus_DP
Vendor_Name = "Kovant"
Model_Name = "%s"
Ident_Number = 0x%04X
Modular_Station = 1
Max_Module = 4
Module = "M" 0x10
EndModule
"""
# The folder list's lines.
FOLDERS_AREA = (70, 102, 220, 190)
# The file list: KHUGE.GSD, KLONG.GSD, KZCONT.GSD, KZSIGN.GSD. KLONG's
# module list: the head, then the modules sorted; KZCONT's and KZSIGN's: the
# head, then its module.
HUGE_FILE, LONG_FILE, CONT_FILE, SIGNED_FILE = 1, 2, 3, 4
LONG_HEAD, LONG_150IDS, LONG_92PRM = 1, 2, 3
CONT_HEAD, CONT_MODULE = 1, 2
SIGNED_HEAD, SIGNED_MODULE = 1, 2

# The demo's stations, and the ones the walk adds as stations 5 and 6.
BUS = demo_bus(more="""\
station 5
ident 0x0C78
cfg 0x13
prmlen 95
inputs counter

station 6
ident 0x0C7A
cfg 0x13
prmlen 7
inputs counter

station 7
ident 0x0C7B
cfg 0x51
prmlen 20
inputs counter
""")

SET_PRM_SAPS = (0x3D, 0x3E)


def record_fields(data, row):
    """(station, PrmDataLen, PrmData, PrmInit) of a .DP record, rows from 1."""
    r = data[(row - 1) * RECORD:row * RECORD]
    station, prm_len = struct.unpack_from("<HH", r, 3)
    return station, prm_len, r[8:8 + r[7]].decode("latin-1"), r[264:264 + r[263]].decode("latin-1")


def set_prm_frames(lines, station):
    """The data units of the master's Set_Prm telegrams to the station."""
    frames = []
    for line in lines:
        parts = line.split()
        if len(parts) < 3 or parts[1] != "M":
            continue
        try:
            b = [int(x, 16) for x in parts[2:]]
        except ValueError:
            continue
        if len(b) > 10 and b[0] == 0x68 and b[4] == (0x80 | station) and tuple(b[7:9]) == SET_PRM_SAPS:
            frames.append(b[9:4 + b[1]])
    return frames


class Walk(ConfiguratorWalk):
    name = "walk-params"
    boxes_after_failure = ("Erreur", "Compilation", "Dialogues")

    def __init__(self, dpconf, mkdemo, outdir):
        super().__init__(dpconf, outdir, mkdemo, bus=BUS)
        self.gsd_folder = os.path.join(self.home, "gsd")
        os.makedirs(self.gsd_folder)
        for name, text in (("KLONG.GSD", LONG_GSD), ("KHUGE.GSD", HUGE_GSD), ("KZCONT.GSD", CONT_GSD),
                           ("KZSIGN.GSD", SIGNED_GSD)):
            with open(os.path.join(self.gsd_folder, name), "w", newline="\r\n") as f:
                f.write(text)
        for folder, model, ident in CASE_FOLDERS:
            os.makedirs(os.path.join(self.gsd_folder, folder))
            with open(os.path.join(self.gsd_folder, folder, "DEV.GSD"), "w", newline="\r\n") as f:
                f.write(CASE_GSD % (model, ident))

    def steps(self):
        return [
            xw.Step("the demo project is made and opened", self.setup, needed=True),
            xw.Step("a module of 150 identifiers is refused", self.module_of_150_identifiers_is_refused),
            xw.Step("a module of 92 parameter bytes is saved and sent whole",
                    self.module_of_92_bytes_is_stored_and_sent_whole),
            xw.Step("a head station of 214 parameter bytes is refused", self.head_of_214_bytes_is_refused),
            xw.Step("a press on a module line let go in place, then a click on the grid, adds nothing",
                    self.press_release_then_click_adds_nothing),
            xw.Step("texts continued over lines keep the parameters after them, saved and sent whole",
                    self.continued_texts_keep_their_parameters),
            xw.Step("signed parameters and names above a byte are typed, chosen, saved and sent whole",
                    self.signed_parameters_typed_chosen_and_sent),
            xw.Step("GSD folders, twins in letter case or not, each open and name their own file in its own letters",
                    self.folders_differing_in_case_each_open_their_own),
        ]

    # ---- steps ----------------------------------------------------------------

    def setup(self):
        self.make_demo()
        demo = self.dp()
        self.head = max(r for r in range(1, RECORDS + 1) if record_fields(demo, r)[0]) + 1
        self.open_configurator(cwd=self.gsd_folder, settle=0)
        xw.xdotool("windowmove", "--sync", self.main, 0, 0, check=False)
        xw.wait_until("the configuration grid", lambda: self.row_shown(self.head - 1), timeout=30)

    def head_of_214_bytes_is_refused(self):
        self.show_gsd(HUGE_FILE)
        self.add(LONG_HEAD)
        self.answer("Erreur", drawn=True, shot="head-214")
        xw.wait_still(self.main, "the grid", LISTS_AND_GRID)
        if self.row_shown(self.head + 2):
            xw.fail("the head station of 214 parameter bytes was added")

    def module_of_150_identifiers_is_refused(self):
        self.show_gsd(LONG_FILE)
        self.add(LONG_HEAD, self.head)
        self.add(LONG_150IDS)
        self.answer("Erreur", drawn=True, shot="module-150-ids")
        xw.wait_still(self.main, "the grid", LISTS_AND_GRID)
        if self.row_shown(self.head + 1):
            xw.fail("the module of 150 identifiers was added")

    def module_of_92_bytes_is_stored_and_sent_whole(self):
        self.add(LONG_92PRM, self.head + 1)
        since = time.time()
        self.click(TOOL_SAVE)
        self.answer("Compilation", drawn=True)
        xw.wait_file(xw.find_file(self.project, "DPCONF.DP"), newer_than=since - 1)
        data = self.dp()
        station, head_len, head_prm, _ = record_fields(data, self.head)
        if (station, head_len, head_prm) != (5, 3, "$05,$06,$07"):
            xw.fail("the head was saved as station %d, %d bytes %r" % (station, head_len, head_prm))
        # Found by its name: a module refused before may have taken its row.
        rows = [r for r in range(1, RECORDS + 1)
                if data[(r - 1) * RECORD + 778:(r - 1) * RECORD + 778 + data[(r - 1) * RECORD + 777]] == b"92 prm"]
        if not rows:
            xw.fail("no record holds the module")
        station, prm_len, prm, init = record_fields(data, rows[0])
        want = ",".join(str(b) for b in MODULE_PRM)
        if (station, prm_len, prm, init) != (5, 92, want, "$13"):
            xw.fail("the module was saved as station %d, %d bytes %r, identifiers %r" % (station, prm_len, prm, init))
        # On the bus: the head's 3 bytes and the module's 92, after Set_Prm's 7.
        self.click(TAB_LIVE)
        self.click(DIALOGUES)
        try:
            frames = xw.wait_until("a Set_Prm to station 5", lambda: set_prm_frames(self.bus_lines(), 5), timeout=60)
            self.shot("live")
        finally:
            self.click(DIALOGUES)
            time.sleep(1)
            self.click(TAB_CONFIG)
        unit = frames[0]
        if len(unit) != 7 + 95:
            xw.fail("Set_Prm carries %d bytes, not 7 + 95" % len(unit))
        if (unit[4] << 8 | unit[5]) != IDENT:
            xw.fail("Set_Prm names ident 0x%04X" % (unit[4] << 8 | unit[5]))
        sent = unit[7:]
        for k, (got, expected) in enumerate(zip(sent, HEAD_PRM + MODULE_PRM)):
            if got != expected:
                xw.fail("parameter byte %d is %d on the bus, %d in the GSD file" % (k, got, expected))

    def set_prm_data(self, station, length):
        """The parameter bytes of the first Set_Prm to the station on the
        live page, after its 7 fixed ones, checked to be `length` long and
        to name the ident of the file."""
        self.click(TAB_LIVE)
        self.click(DIALOGUES)
        try:
            frames = xw.wait_until("a Set_Prm to station %d" % station,
                                   lambda: set_prm_frames(self.bus_lines(), station), timeout=60)
        finally:
            self.click(DIALOGUES)
            self.click(TAB_CONFIG, pause=1.0)
        unit = frames[0]
        if len(unit) != 7 + length:
            xw.fail("Set_Prm carries %d bytes, not 7 + %d" % (len(unit), length))
        return unit

    def press_release_then_click_adds_nothing(self):
        self.show_gsd(CONT_FILE)
        head_line = self.module_line(CONT_HEAD)
        line_rect = (MODULES_LINE1[0] - 40, head_line[1] - 6, MODULES_LINE1[0] + 200, head_line[1] + 6)
        before = xw.grab(self.main).region(line_rect)
        xw.move(self.main, *head_line)
        xw.xdotool("mousedown", 1)
        xw.xdotool("mouseup", 1)
        xw.wait_until("the line chosen", lambda: xw.grab(self.main).region(line_rect) != before, timeout=30)
        # A click on a cell of a free row, which a drop would fill, then a
        # comment typed there: once it shows, the click's passes are done.
        free = self.head + 2
        xw.click_rect(self.main, cell(8, free))
        xw.key("Return", pause=0.5)
        xw.type_text("X")
        xw.key("Return")
        xw.click_rect(self.main, cell(2, 40))
        xw.wait_until("the comment typed", lambda: xw.dark_pixels(xw.grab(self.main), cell(8, free)) > 3, timeout=30)
        self.shot("press-release-click")
        if self.row_shown(free):
            xw.fail("the line pressed on and let go was added where the grid was clicked")

    def continued_texts_keep_their_parameters(self):
        self.show_gsd(CONT_FILE)
        head = self.head + 2
        self.add(CONT_HEAD, head)
        self.add(CONT_MODULE, head + 1)
        since = time.time()
        self.click(TOOL_SAVE)
        self.answer("Compilation", drawn=True)
        xw.wait_file(xw.find_file(self.project, "DPCONF.DP"), newer_than=since - 1)
        data = self.dp()
        hex_list = lambda values: ",".join("$%02X" % v for v in values)  # noqa: E731
        saved = (record_fields(data, head), record_fields(data, head + 1))
        want = ((6, 3, hex_list(CONT_HEAD_PRM), ""), (6, 4, hex_list(CONT_MODULE_PRM), "$13"))
        if saved != want:
            xw.fail("saved as %r, not %r" % (saved, want))
        unit = self.set_prm_data(6, len(CONT_HEAD_PRM) + len(CONT_MODULE_PRM))
        if (unit[4] << 8 | unit[5]) != CONT_IDENT:
            xw.fail("Set_Prm names ident 0x%04X" % (unit[4] << 8 | unit[5]))
        if list(unit[7:]) != CONT_HEAD_PRM + CONT_MODULE_PRM:
            xw.fail("Set_Prm carries %s, the file says %s" %
                    (hex_list(unit[7:]), hex_list(CONT_HEAD_PRM + CONT_MODULE_PRM)))

    def signed_parameters_typed_chosen_and_sent(self):
        self.show_gsd(SIGNED_FILE)
        head = self.head + 4
        self.add(SIGNED_HEAD, head)
        self.add(SIGNED_MODULE, head + 1)
        hex_list = lambda values: ",".join("$%02X" % v for v in values)  # noqa: E731
        self.save()
        saved = (record_fields(self.dp(), head), record_fields(self.dp(), head + 1))
        want = ((7, 3, hex_list(SIGNED_HEAD_PRM), ""), (7, 17, hex_list(SIGNED_MODULE_DEFAULTS), "$51"))
        if saved != want:
            xw.fail("the defaults were saved as %r, not %r" % (saved, want))

        xw.double_click(self.main, *xw.centre(cell(9, head + 1)))
        screen = xw.find_window(MODULE_PARAMETERS, program=self.program)
        value = lambda row: (PARAM_VALUE_X, PARAM_ROW1_Y + PARAM_ROW * (row - 1))  # noqa: E731
        value_cell = lambda row: (230, value(row)[1] - 7, 400, value(row)[1] + 7)  # noqa: E731
        xw.wait_until("the parameters", lambda: xw.dark_pixels(xw.grab(screen), value_cell(8)) > 10)
        self.shot("signed-defaults")
        # Numbers typed: Offset -7, Upper limit -100, Lower limit 40000 (held
        # to 32767), Scale -1000000, Bias 32511.
        for row, typed in ((1, "-7"), (2, "-100"), (3, "40000"), (4, "-1000000"), (8, "32511")):
            before = xw.grab(screen).region(value_cell(row))
            xw.click(screen, *value(row), pause=0.5)
            xw.double_click(screen, *value(row))
            xw.key("ctrl+a", "BackSpace")
            xw.type_text(typed)
            xw.key("Return", pause=0.5)
            xw.wait_until("row %d to show a value for %s" % (row, typed),
                          lambda: xw.grab(screen).region(value_cell(row)) != before, timeout=30)

        # Names chosen with the keys: Period "three hundred" (the list's third),
        # Range "middle" and Trim "minus two hundred" (each the second).
        def list_shown():
            return xw.grab(screen).count(PARAM_GRID, is_choice_list) > 100

        for row, downs in ((5, 2), (6, 1), (7, 1)):
            before = xw.grab(screen).region(value_cell(row))
            xw.click(screen, *value(row), pause=0.5)
            xw.key("F4")
            xw.wait_until("row %d's choice list" % row, list_shown, timeout=30)
            xw.key(*(["Down"] * downs + ["Return"]), pause=0.5)
            xw.wait_until("row %d's choice list to go" % row, lambda: not list_shown(), timeout=30)
            xw.wait_until("row %d to show the name chosen" % row,
                          lambda: xw.grab(screen).region(value_cell(row)) != before, timeout=30)
        self.shot("signed-edited")
        xw.focus(screen)
        xw.key("Escape")
        xw.wait_window_gone(MODULE_PARAMETERS)

        edited = list(struct.pack(SIGNED_MODULE_LAYOUT, -7, -100, 32767, -1000000, 300, 9000, -200, 32511))
        self.save()
        saved = record_fields(self.dp(), head + 1)
        if saved != (7, 17, hex_list(edited), "$51"):
            xw.fail("the module was saved as %r, not %s" % (saved, hex_list(edited)))
        unit = self.set_prm_data(7, len(SIGNED_HEAD_PRM) + len(edited))
        if (unit[4] << 8 | unit[5]) != SIGNED_IDENT:
            xw.fail("Set_Prm names ident 0x%04X" % (unit[4] << 8 | unit[5]))
        if list(unit[7:]) != SIGNED_HEAD_PRM + edited:
            xw.fail("Set_Prm carries %s, not %s" % (hex_list(unit[7:]), hex_list(SIGNED_HEAD_PRM + edited)))

    def open_folder_line(self, moves):
        """In the folder list: a click on the line chosen (the folder shown),
        the keys that move `moves` lines from it, and Return to open it."""
        pic = xw.grab(self.main)
        left, top, right, bottom = FOLDERS_AREA
        rows = [y for y in range(top, bottom) if pic.count((left, y, right, y + 1), is_selection) > 40]
        if not rows:
            xw.fail("the folder list shows no chosen line")
        before = pic.region(FOLDERS_AREA)
        xw.click(self.main, left + 60, (rows[0] + rows[-1]) // 2, pause=0.5)
        xw.key(*(["Down" if moves > 0 else "Up"] * abs(moves) + ["Return"]), pause=0.5)
        xw.wait_until("the folder list to open the line", lambda: xw.grab(self.main).region(FOLDERS_AREA) != before)
        xw.wait_still(self.main, "the lists", (2, 80, 885, 190))

    def folders_differing_in_case_each_open_their_own(self):
        row = self.head + 6
        # From the GSD folder shown, its first sub-folder "Case"; then back up
        # and into the second, "case".
        self.open_folder_line(1)
        self.shot("folder-Case")
        self.show_gsd(1)
        self.add(1, row)
        self.add(2, row + 1)
        self.open_folder_line(-1)
        self.shot("folder-pair")
        self.open_folder_line(2)
        self.shot("folder-case")
        self.show_gsd(1)
        self.add(1, row + 2)
        self.add(2, row + 3)
        # Back up, and into "Vend": shown and stored under its own name.
        self.open_folder_line(-1)
        self.open_folder_line(3)
        self.show_gsd(1)
        self.add(1, row + 4)
        self.save()
        data = self.dp()
        gsd_folder = "C:" + os.path.realpath(self.gsd_folder).replace("/", "\\")
        for r, (folder, _, ident) in ((row, CASE_FOLDERS[0]), (row + 2, CASE_FOLDERS[1]), (row + 4, CASE_FOLDERS[2])):
            rec = data[(r - 1) * RECORD:r * RECORD]
            gsd = rec[522:522 + rec[521]].decode("latin-1")
            got_ident = struct.unpack_from("<H", rec, 519)[0]
            # The path by the disk's own letters, drive included.
            if gsd != "%s\\%s\\DEV.GSD" % (gsd_folder, folder) or got_ident != ident:
                xw.fail("row %d was made from %r, ident 0x%04X; the folder %s holds ident 0x%04X" %
                        (r, gsd, got_ident, folder, ident))

    def save(self):
        since = time.time()
        self.click(TOOL_SAVE)
        self.answer("Compilation", drawn=True)
        xw.wait_file(xw.find_file(self.project, "DPCONF.DP"), newer_than=since - 1)


if __name__ == "__main__":
    xw.main(Walk)
