// The current-figure API: what screen code and built-in routines do to the
// figure they address. Every operation acts on CurrentFigure (and
// CurrentForm), dispatches on the figure's kind and class, and gives its
// neutral value (empty text, 0, -1, false) for a kind it does not apply to and
// when there is no current figure. Nothing here raises.
//
// Texts cross this interface as 8-bit (Windows-1252) strings, as the script
// language holds them; controls hold UTF-16.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/controls/controls.h"
#include "platform/system/wintypes.h"
#include "runtime/screens/figurestate.h"

class Component;
class TCustomForm;

// ---- Drawn figures and screen objects this layer does not know ------------
// The drawn-figure classes and the screen objects sit beside or above this
// code; they plug their operations in here. An unset hook gives the neutral
// value, so the API works (on controls) before they are attached.
struct DrawnFigureHooks {
  // An instance of the drawn-figure base class, whatever its kind.
  bool (*IsDrawn)(const TControl* c) = nullptr;
  // One of the drawn classes that carry a text (texts, values, pictures, buttons...).
  bool (*HasText)(const TControl* c) = nullptr;
  std::u16string (*GetText)(const TControl* c) = nullptr;
  // The text as set: the drawn figure translates it, loads a picture...
  void (*SetText)(TControl* c, const std::u16string& text) = nullptr;
  long double (*GetValue)(const TControl* c) = nullptr;
  void (*SetValue)(TControl* c, long double v) = nullptr;
  bool (*GetFilled)(const TControl* c) = nullptr;
  void (*SetFilled)(TControl* c, bool filled) = nullptr;
  int32_t (*GetDecimals)(const TControl* c) = nullptr;
  void (*SetDecimals)(TControl* c, int32_t decimals) = nullptr;
  int32_t (*GetAngle)(const TControl* c) = nullptr;
  void (*SetAngle)(TControl* c, int32_t angle) = nullptr;
  void (*SetPenWidth)(TControl* c, int32_t width) = nullptr;
  void (*SetToggleMode)(TControl* c, bool toggle) = nullptr;
  // Picture figures: the bitmap handle (0 when the picture is not a bitmap).
  uint32_t (*GetBitmapHandle)(const TControl* c) = nullptr;
  void (*SetBitmapHandle)(TControl* c, uint32_t handle) = nullptr;
  void (*SetStretch)(TControl* c, int32_t state) = nullptr;
  // Makes the picture a bitmap loaded from the program's bitmap resource
  // named resName; false when there is none. On success the figure takes the
  // bitmap's size, keeping its position.
  bool (*LoadBitmapResource)(TControl* c, const std::string& resName) = nullptr;
};
void SetDrawnFigureHooks(const DrawnFigureHooks& hooks);
const DrawnFigureHooks& GetDrawnFigureHooks();

// Screen objects attached to a figure (RunObject) that some operations reach:
// the list view and the page control. Unset members count as "not such an object".
struct FigureObjectHooks {
  bool (*IsListView)(Component* obj) = nullptr;
  void (*ListAdd)(Component* obj, const std::string& text) = nullptr;
  void (*ListInsert)(Component* obj, const std::string& text, int32_t index) = nullptr;
  void (*ListClear)(Component* obj) = nullptr;
  void (*ListDelete)(Component* obj, int32_t index) = nullptr;
  int32_t (*ListCount)(Component* obj) = nullptr;
  std::string (*ListItem)(Component* obj, int32_t index) = nullptr;
  int32_t (*ListSelIndex)(Component* obj) = nullptr;
  void (*ListSetSelIndex)(Component* obj, int32_t index) = nullptr;
  void (*ListSetReadOnly)(Component* obj, bool readOnly) = nullptr;
  // A page-control object: the window of its active page; 0 when not one.
  HWND (*ActivePageWindow)(Component* obj) = nullptr;
  // The changed flag of a control this layer has no class for (the
  // product's combo box and check box); null when it has none.
  uint8_t* (*ChangedFlag)(TControl* c) = nullptr;
  // The attribute line of item index of an owner-drawn list or combo box
  // (bitmap name, colour and indent), null when it keeps none.
  const std::string* (*ItemAttributeLine)(TControl* c, int32_t index) = nullptr;
};
void SetFigureObjectHooks(const FigureObjectHooks& hooks);
const FigureObjectHooks& GetFigureObjectHooks();
// The hooks over the run time's own figure and control classes (the defaults).
DrawnFigureHooks DrawnFigureClassHooks();
FigureObjectHooks FigureControlClassHooks();

// ---- Selection and identity ------------------------------------------------
// The component of that name owned by CurrentForm (letter case ignored)
// becomes CurrentFigure; false and no change when there is none.
bool FigSelect(std::string_view name);
std::string FigGetName();
uint8_t FigGetKind();
// RunObject when set; else the control itself when it is a plain or ActiveX
// control (kind 107); else nothing.
struct FigureObject {
  Component* object = nullptr;
  TControl* control = nullptr;
  explicit operator bool() const { return object || control; }
};
FigureObject FigGetObject();

// ---- Text, value, lists, check boxes and edits ------------------------------
std::string FigGetText();
void FigSetText(std::string_view text);
std::string FigGetMessage();
void FigSetMessage(std::string_view text);
long double FigGetValue();
void FigSetValue(long double x);
// Editable combo styles take the text; list styles select the first item
// equal to it (case ignored), nothing when there is none.
void FigComboSetText(std::string_view text);
// The number as shown in edits and combos: no more decimals than the value
// has within six, "." as separator whatever the locale.
std::string FormatValueText(long double x);

int32_t FigAddString(std::string_view text);
// A list view takes the text as 8-bit text.
int32_t FigAddString(const std::u16string& text);
int32_t FigInsertString(std::string_view text, int32_t position);
std::string FigGetString(int32_t position);
std::string FigGetSelString();
int32_t FigSetSelString(std::string_view text, int32_t position);
bool FigFindString(std::string_view text);
std::string FigGetItemBitmap(int32_t position);
// Replaces the items by the names the file search finds for mask (base name
// and extension); attrClass 1, 2, 4, 16 or 32, anything else every entry.
void FigListFiles(std::string_view mask, int32_t attrClass);

bool FigGetCheckBox();
void FigSetCheckBox(bool state);

bool FigGetLine(std::string& s, int32_t line);
void FigInsertText(std::string_view text);

// ---- Input and buttons -------------------------------------------------------
uint8_t GetKeyChar();
uint16_t GetVirtualKey();
bool FigButtonOwner(std::string_view upPicture, std::string_view downPicture);
bool FigToggleOwner(std::string_view upPicture, std::string_view downPicture);
void FigLoadBitmap(std::string_view name);
void FigLoadBitmapFromRes(std::string_view name);
void ToggleSwitchValue(bool& state, uint16_t key);
void FigDrag(std::string_view value);
std::string GetDropName();
// Files dropped on a control: the first name becomes the drop name (cut to
// 255 characters).
void SetDropName(std::string_view name);

// The built-ins that have no operation name of their own, under their
// built-in names.
namespace figapi {

// Groups: move CurrentFigure one member along the chain; false at its end.
bool NextGroup();
bool PreviousGroup();
bool NextGroupCompo();
bool PreviousGroupCompo();

// Geometry.
void SetXOrg(int32_t x);
void SetYOrg(int32_t y);
void SetXFin(int32_t x);
void SetYFin(int32_t y);
int32_t GetXOrg();
int32_t GetYOrg();
int32_t GetXFin();
int32_t GetYFin();
void Displace(int32_t dx, int32_t dy);
void ODisplace(int32_t dx, int32_t dy);
void OEnlarge(int32_t dx, int32_t dy);

// Colours and drawn-figure properties.
void SetColor(int32_t color);
int32_t GetColor();
void SetFillColor(int32_t color);
int32_t GetFillColor();
void FirstColors();
int32_t WinBkgndColor();
void Filled();
bool IsFilled();
void SetPenWidth(int32_t width);
int32_t GetPenWidth();
void SetNDecimales(int32_t decimals);
int32_t GetNDecimales();
void SetAngle(int32_t angle);
int32_t GetAngle();
void SetHandleBmp(int32_t handle);
int32_t GetHandleBmp();
void StretchBmp(int32_t state);
// The colour dialog with the program's 16 custom colours; false on cancel.
// Owned by CurrentForm's window.
bool GetPaletteColor(int32_t& color);
// The same dialog, with the same custom colours, owned by that window (the
// grid's right-click choice).
bool ChoosePaletteColor(int32_t& color, HWND owner);
int32_t StringWidth(std::string_view text);

// Visibility and focus.
void HideControl();
void ShowControl();
bool ControlVisible();
bool GetFocus();
int32_t GetHwnd();
int32_t GetMainHwnd();

// Texts and lists.
int32_t GetTextLen();
void Clear();
void ClearList();
int32_t DeleteString(int32_t position);
int32_t GetCount();
int32_t GetSelIndex();
int32_t SetSelIndex(int32_t index);
int32_t GetSelCount();
bool GetSelected(int32_t index);
void ComboHideList();
void ComboShowList();
bool ComboSetEditSel(int32_t start, int32_t end);

// Check boxes.
void Check();
void Uncheck();
int32_t GetCheck();
void SetCheck(int32_t flag);
bool GetQioBox();
void SetQioBox(bool state);

// Edits.
int32_t GetNumLines();
int32_t GetLineLength(int32_t line);
void GetSelection(int32_t& start, int32_t& end);
bool SetSelection(int32_t start, int32_t end);
int32_t GetLineFromPos(int32_t charPos);
bool DeleteLine(int32_t line);
bool DeleteSelection();
bool IsModified();
void ClearModify();
void SetReadOnly(bool value);
bool EditCR();
bool EditEsc();

// Edges and keys (read and clear).
bool TopLBDown();
bool TopLBUp();
bool TopRBDown();
bool TopRBUp();
bool Arrive();
bool Depart();
// The pointer concerns the current figure: in a cycle that latched a left
// press or release, the figure is the one the pointer was over when that
// edge happened; else the pointer is inside it now.
bool IsMe();
bool DoubleClick();
bool KeyUp();
// True when key went down in this cycle. 0 and 0xFFFF are what the cycle
// latches when no key went down or one went up, never a key: a button bound
// to key 0 is bound to none.
bool KeyWentDown(uint16_t key);
// True when key went up in this cycle (KEYUP is true for any key).
bool KeyWentUp(uint16_t key);
// The latched key when it went down on the current figure (or a control
// inside it), else 0: a key another window took, such as the Return that
// closed a message box, is not this figure's.
uint16_t KeyHere();
bool LooseFocus();
bool BlinkN();

// Buttons.
void SetButton(bool on);
bool GetButton();
bool Button();
void Exclusive();
void ExclusiveButton();

// Drop side of drag and drop.
bool Drop();

}  // namespace figapi

// The state of drag and drop and of BLINKN (for the cycle and for tests).
TControl* DragSourceFigure();
void ResetFigureInputState();
