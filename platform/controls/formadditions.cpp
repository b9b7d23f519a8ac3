// What screen forms add to forms: monitor placement, window shape, the
// background painter and device-change reporting.
#include <map>

#include "platform/events/backend.h"
#include "platform/draw/canvas.h"
#include "platform/controls/forms.h"

namespace {

// Keeps a list of region rectangles per window, places forms on the monitor they name, paints form
// backgrounds and turns device-change broadcasts into reports. An empty region removes a window's
// entry and reaches the backend only when one was stored. Volume arrivals and removals go to the
// volume hook as the lowest drive letter in the unit mask; every event also goes to the form's own
// hook.
std::map<HWND, std::vector<TRect>> g_regions;
kov::VolumeChangeHook g_volumeHook = nullptr;

// The letter of the lowest drive in a unit mask; 0 for an empty mask.
char DriveLetterOf(DWORD mask) {
  // Example: a mask with bits 2 and 3 set gives 'C'.
  for (int i = 0; i < 26; ++i)
    if (mask & (1u << i)) return static_cast<char>('A' + i);
  return 0;
}

}  // namespace

void kov::SetVolumeChangeHook(VolumeChangeHook hook) { g_volumeHook = hook; }

void PlaceOnMonitor(TCustomForm* form) {
  if (!form || !Screen) return;
  const int count = Screen->MonitorCount();
  if (count < 1) return;
  // MonitorNumber counts from 1; zero or out of range picks the first monitor.
  int index = form->MonitorNumber - 1;
  if (index < 0 || index >= count) index = 0;
  const TMonitor mon = Screen->Monitors(index);
  if (form->Position == poScreenCenter) {
    form->SetBounds(mon.Left() + (mon.Width() - form->Width()) / 2, mon.Top() + (mon.Height() - form->Height()) / 2,
                    form->Width(), form->Height());
    return;
  }
  // With one monitor there is no other design monitor to place on.
  if (count < 2) return;
  // Only a form that has design bounds has a design left to place by.
  const TFigureBounds& d = form->DesignBounds;
  if (d == TFigureBounds{}) return;
  int left = mon.Left() + d.Left;
  // Pulled back so the right edge stays on the monitor: left edge 1920, width 1920, design left
  // 3500 and form width 800 give 5420, moved back to 3040.
  if (left + form->Width() > mon.Left() + mon.Width()) left = mon.Left() + mon.Width() - form->Width();
  form->SetBounds(left, form->Top(), form->Width(), form->Height());
}

void SetWindowRegion(HWND h, std::vector<TRect> region) {
  if (region.empty()) {
    if (g_regions.erase(h) == 0) return;
  } else {
    g_regions[h] = region;
  }
  CurrentBackend().WindowShaped(h, region);
  InvalidateRect(h, nullptr, TRUE);
}

const std::vector<TRect>* GetWindowRegion(HWND h) {
  auto it = g_regions.find(h);
  return it == g_regions.end() ? nullptr : &it->second;
}

void TCustomForm::WMEraseBkgnd(TMessage& m) {
  if (WindowState() == wsMinimized) {
    TScrollingWinControl::Dispatch(m);
    return;
  }
  const TRect client = ClientRect();
  // The background is filled only when the handle has a canvas; the painter still runs, and Result
  // 1 reports it erased.
  if (TCanvas* c = CanvasFromHandle(static_cast<HDC>(m.WParam))) {
    const TBrush keep = c->Brush;
    c->Brush.Style = bsSolid;
    c->Brush.Color = Color;
    c->FillRect(client);
    c->Brush = keep;
  }
  if (BackgroundPainter) BackgroundPainter(static_cast<HDC>(m.WParam), client);
  m.Result = 1;
}

void TCustomForm::WMDeviceChange(TMessage& m) {
  const WPARAM event = m.WParam;
  // Only arrival and removal with a record are read as a volume change; the form's hook gets every
  // event.
  if ((event == DBT_DEVICEARRIVAL || event == DBT_DEVICEREMOVECOMPLETE) && m.LParam != 0) {
    const auto* rec = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(static_cast<uintptr_t>(m.LParam));
    if (rec->dbcv_devicetype == DBT_DEVTYP_VOLUME) {
      const char drive = DriveLetterOf(rec->dbcv_unitmask);
      if (drive && g_volumeHook) g_volumeHook(event, drive);
    }
  }
  if (DeviceChangeHook) DeviceChangeHook(event);
  m.Result = 1;
}
