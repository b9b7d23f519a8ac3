/*
 * Empty handlers: each function takes nothing and does nothing.
 */
#include "profibus/stationscreen.h"

namespace infotete {

void OkButton() {}
void SlaveInterval() {}
void Speeds() {}
void VendorName() {}
void ModelName() {}
void IdentNumber() {}
void GsdRevision() {}

}  // namespace infotete
