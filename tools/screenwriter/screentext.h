// The readable text form of a screen, compiled by mkscreen into a screen
// file. UTF-8 text; texts are stored in the screen as Windows-1252.
//
//   # a comment, to the end of the line
//   screen 3                       version 3..7; opens the header block
//     caption "Configuration DP"
//     bounds 0 0 640 480           left top right bottom
//     color 0x00C0C0C0
//     has_caption 1   sizeable 1   system_menu 1   normal 1   dialog 0
//     mdi_form 0   mdi_child 0   screen_center 0   maximized 0
//     flags 0                      bit 0: tool window
//     reserved "00 01 .."          the header's 145 reserved bytes (hex)
//     # versions 6+ only:
//     min_width 0  max_width 0  min_height 0  max_height 0  auto_scroll 0
//     ext_reserved16 0  ext_reserved "hex"  icon "hex"  icon_file "main.ico"
//   end
//
//   figure Button BUTTON6          kind (number or name: Line, Rectang, ...,
//                                  ActiveX) and the figure's name
//     parent "WINDOW1"   group 3   text "Enregistrer"   decimals 2
//     class TCBUTTON               run-class name
//     bounds 10 10 120 40          x1 y1 x2 y2
//     line_color 0   pen_style 0   pen_width 1   fill_color 0xFFFFFF   filled 0
//     font "Arial" -11             name and height
//     bold 0  italic 0  underline 0  strike_out 0  page 0
//     columns multi_line combo_style sorted owner_draw multi_select
//     alignment right vscroll password    (kind bytes 346..355, each a number)
//     rotation 90   picture_mode 2        (kind bytes 356..)
//     kind_bytes "hex of 14 bytes"
//     border 4   obj_value 12   obj_text "..."   long_text "..."
//     class_id "{...}"   ocx_state "hex"       kind 107
//     point 10 20                   kind 105/112, once per point (up to 100)
//     poly_extra 0 0
//     data str "Pulse" flag 1 byte 3 i16 -2 i32 70000 buf 6 "abc" hex "0a0b"
//   end
//
// Several settings may share a line. Numbers are decimal or 0x hex; texts
// are double-quoted with \" \\ \n \t and \xHH escapes. Fields left out keep
// the ScreenBuilder's defaults (solid 1-pixel pen, "Arial" -11, black on
// white, everything else 0). Figures follow the header in file order.
#pragma once
#include <string>
#include <string_view>

#include "tools/screenwriter/screenwriter.h"

// Throws ScreenWriteError "<source>:<line>: <what>". baseDir resolves icon_file.
ScreenFile ScreenFromText(std::string_view text, std::string_view source = "screen",
                          std::string_view baseDir = ".");
// The text form of f, which ScreenFromText turns back into f (raw buffer
// padding aside). Figures with objects carry their data as hex.
std::string ScreenToText(const ScreenFile& f);

// A UTF-8 text of the text form in Windows-1252; throws ScreenWriteError for
// malformed text and characters the code page lacks.
std::string Utf8ToCp1252(std::string_view utf8);
