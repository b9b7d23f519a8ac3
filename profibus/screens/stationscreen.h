// The station identity screen's handlers (screen INFOTETE).
// Each handler runs in the screen's cycle with its figure current.
#pragma once

namespace infotete {

void OkButton();
void SlaveInterval();
void Speeds();
void VendorName();
void ModelName();
void IdentNumber();
void GsdRevision();

}  // namespace infotete
