// The screen loader: turns a screen (from a program resource, the merged
// archive or a screen file) into a live form with its figures, attaches and
// starts the screen objects the figures name, builds the screen's menu,
// links the figure groups and sets the icon.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/controls/forms.h"
#include "runtime/screens/screenfile.h"

class TMainMenu;

// The icon of the last icon resource named after a screen + "ICO" found by
// any load (null until one is found).
extern const BYTE* RememberedIcon;

// The routine behind the built-in ACTIVEDVE, which raises a pending request,
// and the function that returns and clears it; null until the first screen
// load installs them.
extern void (*ActiveDveProc)();
extern bool (*TakeActiveDveProc)();

// Loads the screen name into form: reuses the form it holds, else creates
// one and stores it there. False when no resource or file of that name
// exists, or the screen's header is unusable (then a message names the screen).
bool LoadScreen(std::string_view name, int32_t ignored, TCustomForm*& form);
// The same from a screen file of that path, the form taking the name given.
// Messages name the file, or ofScreen + ".syn" when the file is a copy of
// that screen's.
bool LoadScreenFile(std::string_view name, std::string_view fileName, TCustomForm*& form,
                    std::string_view ofScreen = {});
// Builds or reuses the form from the header; always true.
bool CreateScreenForm(const ScreenHeader& header, TCustomForm*& form);
// Creates the figure of one record on form (null for kinds that make none).
TControl* CreateFigure(ScreenStream& stream, const FigureRecord& rec, TCustomForm* form, std::string_view screenName);
// The container of a figure: the form for an empty name or a form without
// windowed children; else the first windowed descendant of that name (depth
// first, creation order, letter case ignored); null when none.
TWinControl* FindParentByName(TCustomForm* form, std::string_view name);
// Chains the form's figures of equal group number (Tag), and of equal object value.
void LinkFigureGroups(TCustomForm* form);
void LinkComponentGroups(TCustomForm* form);

// Builds the form's main menu from menu-script lines, or, when lines is
// empty, from the lines of the file (disk or merged archive). Items carry
// their item number in Tag.
void BuildScreenMenu(std::string_view fileName, const std::vector<std::string>& lines, TCustomForm* form);
// Deletes the form's main menu.
void RemoveScreenMenu(TCustomForm* form);
// The form's main menu, or null.
TMainMenu* ScreenMenuOf(const TCustomForm* form);

// The icon of a form (an icon file's bytes), or null; and the application's.
const BYTE* FormIcon(const TCustomForm* form);
const BYTE* ApplicationIcon();

// Figure creation by kind. A factory builds the control of one record, owned
// by form, with the record's attributes applied; the loader then does the
// common part (kind, parent, page visibility, name, run class). Kinds with no
// factory get a placeholder control (windowed for the control kinds).
using FigureFactory = std::function<TControl*(ScreenStream& stream, const FigureRecord& rec, TCustomForm* form)>;
void SetFigureFactory(int kind, FigureFactory factory);
void ClearFigureFactories();
// A factory for every kind CreateFigureFromRecord makes.
void RegisterFigureFactories();
// The placeholder: a plain control with the record's bounds, text, group and page.
TControl* CreatePlaceholderFigure(const FigureRecord& rec, TCustomForm* form);

// Forgets icons and factories (tests).
void ResetScreenLoader();
