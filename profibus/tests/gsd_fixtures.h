// GSD files of a modular and a compact station, for the readers and the
// configuration grid.
#pragma once

namespace gsdfix {

// Written in Windows-1252, as device makers ship them.
inline const char kModular[] =
    "#Profibus_DP\r\n"
    "; Modular test station\r\n"
    "GSD_Revision = 3\r\n"
    "Vendor_Name = \"Soci\xE9t\xE9 Kovant\"\r\n"
    "Model_Name = \"KMOD 200\"\r\n"
    "Ident_Number = 0x1234\r\n"
    "Min_Slave_Intervall = 6\r\n"
    "Modular_Station = 1\r\n"
    "OrderNumber = \"KM-200-01\"\r\n"
    "9.6_supp = 1\r\n"
    "12M_supp = 0\r\n"
    "User_Prm_Data_Len = 4\r\n"
    "PrmText = 1\r\n"
    "Text(0) = \"Off\"\r\n"
    "Text(1) = \"On\"\r\n"
    "EndPrmText\r\n"
    "PrmText = 2\r\n"
    "Text(0) = \"Slow\"\r\n"
    "Text(1) = \"Medium\"\r\n"
    "Text(2) = \"Fast\"\r\n"
    "EndPrmText\r\n"
    "ExtUserPrmData = 1 \"Diagnosis\"\r\n"
    "Bit(3) 1 0-1\r\n"
    "Prm_Text_Ref = 1\r\n"
    "EndExtUserPrmData\r\n"
    "ExtUserPrmData = 2 \"Filter\"\r\n"
    "BitArea(4-7) 2 0-15\r\n"
    "Prm_Text_Ref = 2\r\n"
    "EndExtUserPrmData\r\n"
    "ExtUserPrmData = 3 \"Scan time\"\r\n"
    "Unsigned16 1000 10-60000\r\n"
    "EndExtUserPrmData\r\n"
    "ExtUserPrmData = 4 \"Word count\"\r\n"
    "Unsigned8 5 1-10\r\n"
    "EndExtUserPrmData\r\n"
    "Ext_User_Prm_Data_Const(0) = 0x80,0x00,0x00,0x00\r\n"
    "Ext_User_Prm_Data_Ref(0) = 1\r\n"
    "Ext_User_Prm_Data_Ref(1) = 2\r\n"
    "Ext_User_Prm_Data_Ref(2) = 3\r\n"
    "Module = \"8 DI\" 0x10\r\n"
    "EndModule\r\n"
    "Module = \"Analog In 4\" 0x53 ; four words in\r\n"
    "Ext_Module_Prm_Data_Len = 3\r\n"
    "Ext_User_Prm_Data_Const(0) = 0x01,0x02,0x03\r\n"
    "Ext_User_Prm_Data_Ref(1) = 4\r\n"
    "EndModule\r\n"
    "Module = \"mixed special\" 0xC0,0x01,0x03, \\\r\n"
    "   0x13\r\n"
    "EndModule\r\n"
    "Module = \"Zero len\" 0x00\r\n"
    "EndModule\r\n"
    "; last line is a comment without its line end";

// A compact station in the other form the readers must accept. It has bare LF line ends, a
// Windows-1252 accented byte in the vendor name, and neither a Modular_Station nor an OrderNumber
// key, so the list's head line falls back to the model name. Its head bytes come directly from
// User_Prm_Data, two hex values and a decimal 20 that reads back as written. Its one module has an
// input and an output identifier of two bytes each. Its last line ends in a comment and has no
// line end.
inline const char kCompact[] =
    "#Profibus_DP\n"
    "Vendor_Name = \"Kovant \xC9lectrique\"\n"
    "Model_Name = \"KC 16 Ein/Aus\"\n"
    "Ident_Number = 0x00C1\n"
    "Min_Slave_Intervall = 6\n"
    "User_Prm_Data_Len = 3\n"
    "User_Prm_Data = 0x00,0x0A,20\n"
    "Module = \"16 E/A Kompakt\" 0x11,0x21\n"
    "EndModule ; done";

}  // namespace gsdfix
