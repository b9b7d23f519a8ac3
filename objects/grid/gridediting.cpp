// Closing the in-place editor and putting away the control that a CONTROL
// cell brought over the grid.
#include "objects/grid/zkgrid.h"
#include "platform/stdctrls.h"

void TZkGrid::HideEditor() {
  if (!EditorShown) return;
  EditorCol = EditorRow = -1;
  EditorShown = false;
}

bool TZkGrid::HideHostedControl() {
  if (HostedControl) {
    if (auto* combo = dynamic_cast<TCustomComboBox*>(HostedControl)) combo->SetDroppedDown(false);
    HostedControl->Hide();
    HostedControl->RemoveFreeNotification(this);
    HostedControl = nullptr;
    HostedShown = false;
    if (CanFocus()) SetFocus();
    Repaint();
    return true;
  }
  if (HostedShown) {
    HostedShown = false;
    Repaint();
  }
  return false;
}
