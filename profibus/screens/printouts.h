// The configurator's two print-outs, queued on the print spool page by page
// and printed as one job: the listing of a script source with the
// language's main words in bold, and the report of the configuration grid.
// A line longer than the page is wide goes on over the next lines; nothing
// is cut, and a line or a grid row is never split over two pages.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

constexpr int kTabWidth = 8;
// In this order: at one position the earlier word wins.
inline constexpr const char* kListingKeywords[27] = {
    "BEGIN", "END",   "PROCEDURE", "FUNCTION", "VAR",  "IF",        "THEN",          "ELSE",   "DOWNTO",
    "TO",    "FOR",   "REPEAT",    "UNTIL",    "CASE", "OF",        "INTERFACE",     "IMPLEMENTATION",
    "CONST", "EXIT",  "BYTE",      "INTEGER",  "REAL", "STRING",    "WORD",          "BOOLEAN", "DO",
    "UNIT"};
// The characters allowed right before and after a bold word.
inline constexpr std::string_view kListingDelimiters = " ()*+,-./:;<=>[]^";
inline constexpr const char* kReportTitle = "Param\xE9trage Profibus Kovant International";

// Page numbers of the two documents, 0 at the start of each print.
extern int32_t ListingPage;
extern int32_t ReportPage;

// Prints a source file (8-bit text) under a title; nothing when the file
// does not exist or cannot be read.
void PrintSourceListing(std::string_view fileName, std::string_view title);
// Prints the configuration grid of the main screen.
void PrintConfiguration();

// Tabs become blanks up to the next multiple of kTabWidth (positions from
// 1).
std::string ExpandTabs(std::string_view line);
// Queues the line in plain style with its keywords in bold, then the line end.
void PrintHighlightedLine(std::string_view line);
// The page header: the title centred, "Page : " and the number on the
// right, a rule under them; each advances its own page counter.
void PrintListingHeader(std::string_view title);
void PrintReportHeader(std::string_view title);
