// The platform's simple message dialog: a text and an OK button, shown as a
// message box (platform/controls/dialogs.h) unless the program installs its own
// handler; every text shown is also kept, so headless runs and tests can read it.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

void ShowMessage(std::string_view text);
// A message box with a caption and an OK button, for the run time's own
// error reports; logged as "caption: text". Caption first, as the screens'
// own boxes (MessageBoxTranslated) take it.
void ShowErrorBox(std::string_view caption, std::string_view text);

using ShowMessageHandler = std::function<void(std::string_view)>;
// Replaces the handler; returns the previous one. An empty handler restores the default.
ShowMessageHandler SetShowMessageHandler(ShowMessageHandler h);

// The texts shown since the last call, oldest first (the log is emptied).
std::vector<std::string> TakeShownMessages();
