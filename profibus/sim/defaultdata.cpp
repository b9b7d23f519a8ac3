// Compiled-in copies of data/default-bus.txt and data/KSIM0A55.GSD, so the
// program carries its simulated bus wherever it runs. A test keeps them equal
// to the files.
#include "profibus/sim/simcard.h"

namespace dpsim {

const char* DefaultBusText() {
  return R"(# The simulated bus used when no card is present: three stations of the type
# that KSIM0A55.GSD (in this folder) describes.

station 2
ident 0x0A55
cfg 0x31          # module "2 Byte In/Out"
prmlen 3
inputs copy

station 3
ident 0x0A55
cfg 0x13 0x23     # modules "4 Byte In" and "4 Byte Out"
prmlen 3
inputs invert

station 4
ident 0x0A55
cfg 0x13          # module "4 Byte In"
prmlen 3
inputs counter
)";
}

const char* DefaultGsdText() {
  return R"(#Profibus_DP
; Simulated I/O station of the built-in test bus (no hardware).
GSD_Revision        = 1
Vendor_Name         = "Kovant"
Model_Name          = "KSIM simulated I/O station"
Revision            = "V1.0"
Ident_Number        = 0x0A55
Protocol_Ident      = 0
Station_Type        = 0
FMS_supp            = 0
Hardware_Release    = "V1.0"
Software_Release    = "V1.0"
9.6_supp            = 1
19.2_supp           = 1
45.45_supp          = 1
93.75_supp          = 1
187.5_supp          = 1
500_supp            = 1
1.5M_supp           = 1
3M_supp             = 1
MaxTsdr_9.6         = 60
MaxTsdr_19.2        = 60
MaxTsdr_45.45       = 60
MaxTsdr_93.75       = 60
MaxTsdr_187.5       = 60
MaxTsdr_500         = 100
MaxTsdr_1.5M        = 150
MaxTsdr_3M          = 250
Redundancy          = 0
Repeater_Ctrl_Sig   = 0
24V_Pins            = 0
Implementation_Type = "SIM"
Freeze_Mode_supp    = 1
Sync_Mode_supp      = 1
Auto_Baud_supp      = 1
Set_Slave_Add_supp  = 1
Min_Slave_Intervall = 1
Modular_Station     = 1
Max_Module          = 4
Max_Input_Len       = 32
Max_Output_Len      = 32
Max_Data_Len        = 64
Max_Diag_Data_Len   = 16
User_Prm_Data_Len   = 3
User_Prm_Data       = 0x00,0x00,0x00
Module = "2 Byte In/Out" 0x31
EndModule
Module = "4 Byte In" 0x13
EndModule
Module = "4 Byte Out" 0x23
EndModule
Module = "8 Byte In/Out" 0x37
EndModule
Module = "2 Word In" 0x51
EndModule
)";
}

}  // namespace dpsim
