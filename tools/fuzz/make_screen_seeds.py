#!/usr/bin/env python3
"""Writes the screen driver's seeds: one screen per family of screen objects,
each object's figure carrying the data its reader takes (settings records,
stream strings, buffers), from the objects' own fixture scripts.

  make_screen_seeds.py MKSCREEN WORKDIR SCREENDIR

The fixtures and the screens' text go to WORKDIR, the screen files (what the
driver reads) to SCREENDIR, with the screens that fuzzing once found faults
in (found/screen), kept as seeds.
"""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(os.path.dirname(os.path.dirname(HERE)), "objects", "tests", "data")

# Screen name: (run class, fixture file) of each object, in figure order.
# Run classes are cut to the screen field's ten characters, as screens hold them.
SCREENS = {
    "buttons": [("TCBUTTON", "tcbutton.bin"), ("TCBUTTONEX", "tcbuttonex.bin"), ("TCXBUTTON", "tcxbutton.bin"),
                ("BMPBUT", "bmpbut.bin")],
    "bars": [("COOLBAR", "coolbar.bin"), ("SPLITTER", "splitter.bin"), ("RICHEDIT", "richedit.bin"),
             ("DATETIMEPI", "picker_time.bin")],
    "radios": [("TCRADIO", "tcradio.bin"), ("PAGECONTRO", "pages_styled.bin"), ("PAGECONTRO", "pages_plain.bin")],
    "trends": [("TCTREND", "tctrend.bin"), ("TCAXIS", "axis.bin")],
    "grid": [("TCGRILLE", "grille.bin"), ("TCGRILLE", "grille_wide.bin")],
    "tracks": [("STRACKBAR", "trackbar_ver.bin"), ("STRACKBAR", "trackbar_long.bin"), ("TCUPDOWN", "updown.bin")],
    "lists": [("LISTVIEW", "listview_report.bin"), ("SOUT", "sout_tree.bin"), ("SOUT", "sout_short.bin")],
    "sliders": [("TSLIDER", "slider.bin"), ("TKNOB", "knob.bin"), ("TKNOB", "knob_pairs.bin")],
    "shtrend": [("TCSHTREND", "shtrend.bin"), ("TCSHTREND", "shtrend_short.bin")],
}


def main():
    mkscreen, work, screens = sys.argv[1:4]
    objdata, text = os.path.join(work, "objdata"), os.path.join(work, "text")
    for d in (objdata, text, screens):
        os.makedirs(d, exist_ok=True)
    for script in ("make_records.py", "make_control_records.py", "make_curves.py"):
        subprocess.run([sys.executable, os.path.join(DATA, script), objdata], check=True, stdout=subprocess.DEVNULL)
    for name, objects in SCREENS.items():
        lines = ["screen 4", '  caption "%s"' % name, "  bounds 0 0 640 480", "end", ""]
        for i, (run_class, fixture) in enumerate(objects):
            data = open(os.path.join(objdata, fixture), "rb").read()
            top = 10 + 110 * i
            lines += ["figure Window OBJ%d" % (i + 1), "  bounds 10 %d 410 %d" % (top, top + 100),
                      "  class %s" % run_class, '  data hex "%s"' % data.hex(), "end", ""]
        src = os.path.join(text, name + ".txt")
        with open(src, "w") as f:
            f.write("\n".join(lines))
        subprocess.run([mkscreen, src, os.path.join(screens, name + ".syn")], check=True)
    found = os.path.join(HERE, "found", "screen")
    for name in sorted(os.listdir(found)):
        shutil.copy(os.path.join(found, name), os.path.join(screens, "found-" + name))


if __name__ == "__main__":
    main()
