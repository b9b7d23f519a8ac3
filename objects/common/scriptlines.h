// The collector of the script lines that the objects' Save operations
// generate for a screen's script source (read by a screen designer).
#pragma once
#include <string>
#include <string_view>
#include <vector>

std::vector<std::string>& ScriptLineList();
// Appends the line; a selection line ("COMMUT_FIG..." in any case) right
// after another selection line replaces it.
void AddScriptLine(std::string_view line);
void AddScriptLineIf(bool condition, std::string_view line);
