#include "profibus/screens/printouts.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "objects/spool/zkprint.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "runtime/stores/dictionary.h"
#include "profibus/config/dpconfig.h"

int32_t ListingPage = 0;
int32_t ReportPage = 0;

namespace {

// What the spool holds of one text, and where keyword search stops.
constexpr size_t kMaxText = 255;
constexpr uint8_t kPlain = 1;
constexpr uint8_t kBold = 3;
constexpr int32_t kHeaderMargin = 150;
constexpr int32_t kBodyMargin = 200;
constexpr int32_t kModuleMargin = 250;
constexpr const char* kBodyFont = "Courier New";
constexpr int32_t kBodySize = 10;
// Lines of a page that the header takes.
constexpr int32_t kListingHeaderLines = 4;
constexpr int32_t kReportHeaderLines = 5;
constexpr int kGridLastRow = 255;

bool IsDelimiter(char c) { return kListingDelimiters.find(c) != std::string_view::npos; }

void PageHeader(int32_t& page, std::string_view title) {
  ++page;
  SpoolSetFontStyle(kPlain);
  SpoolSetFontName("Arial");
  SpoolSetFontSize(8);
  char s[32];
  std::snprintf(s, sizeof s, "Page : %2d", int(page));
  const int32_t pageWidth = SpoolTextWidth(s, "Arial", 8);
  const int32_t titleWidth = SpoolTextWidth(title, "Arial", 8);
  const int32_t titleHeight = SpoolTextHeight(title, "Arial", 8);
  SpoolSetMargin(SpoolPageWidth / 2 - titleWidth / 2);
  SpoolPrintText(title);
  SpoolSetMargin(SpoolPageWidth - pageWidth);
  SpoolPrintLn(s);
  SpoolDrawLine(kHeaderMargin, titleHeight, SpoolPageWidth, titleHeight, 2);
  SpoolPrintLn("");
  SpoolSetMargin(kHeaderMargin);
  SpoolSetFontSize(kBodySize);
  SpoolSetFontStyle(kPlain);
  SpoolSetFontName(kBodyFont);
}

// The body of each page starts the same in both documents.
void BodyStart() {
  SpoolSetMargin(kBodyMargin);
  SpoolSetFontSize(kBodySize);
  SpoolSetFontName(kBodyFont);
  SpoolPrintLn(" ");
}

// Characters of the body font that fit between a margin and the page's
// right margin. Its characters all have one width, in bold too. Without a
// printer nothing is measured: lines are only held to what the spool keeps.
size_t ColumnsFrom(int32_t margin) {
  constexpr int kProbe = 100;
  const int32_t width = SpoolTextWidth(std::string(kProbe, 'W'), kBodyFont, kBodySize);
  if (width <= 0 || SpoolPageWidth <= 0) return kMaxText;
  // The right edge keeps the width of the header's left margin free.
  const int64_t room = std::max<int64_t>(SpoolPageWidth - margin - kHeaderMargin, 0);
  return size_t(std::clamp<int64_t>(room * kProbe / width, 1, int64_t(kMaxText)));
}

// A line as pieces of at most `columns` characters, each broken after the
// last blank or comma that lets it fit (a parameter list keeps its values
// whole), else at the column. Nothing of the line is left out.
std::vector<std::string> Wrapped(std::string_view line, size_t columns) {
  std::vector<std::string> pieces;
  while (line.size() > columns) {
    size_t cut = columns;
    for (size_t i = columns; i > columns / 2; --i)
      if (line[i - 1] == ' ' || line[i - 1] == ',') {
        cut = i;
        break;
      }
    pieces.emplace_back(line.substr(0, cut));
    line.remove_prefix(cut);
  }
  pieces.emplace_back(line);
  return pieces;
}

// Where the first keyword that stands as a word starts (from 0), and its
// length; npos when none does. Only each keyword's first occurrence counts.
size_t FindKeyword(const std::string& upper, size_t& length) {
  size_t best = kMaxText - 1;
  length = 0;
  for (const char* kw : kListingKeywords) {
    const std::string_view k(kw);
    const size_t p = upper.find(k);
    if (p == std::string::npos || p >= best) continue;
    const size_t end = p + k.size();
    if ((p == 0 || IsDelimiter(upper[p - 1])) && (end == upper.size() || IsDelimiter(upper[end]))) {
      best = p;
      length = k.size();
    }
  }
  return length ? best : std::string::npos;
}

void QueuePiece(std::string_view text) {
  if (!text.empty()) SpoolPrintText(text);
}

std::string Label(const char* title) { return WideToAnsi(TranslateText(AnsiToWide(title))); }

}  // namespace

std::string ExpandTabs(std::string_view text) {
  std::string line(text);
  for (size_t tab; (tab = line.find('\t')) != std::string::npos;) {
    const size_t p = tab + 1;
    const size_t blanks = (p / kTabWidth) * kTabWidth + kTabWidth - p;
    line.replace(tab, 1, blanks, ' ');
  }
  return line;
}

void PrintHighlightedLine(std::string_view text) {
  std::string line(text.substr(0, std::min(text.size(), kMaxText)));
  while (!line.empty()) {
    std::string upper = line;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    size_t length = 0;
    const size_t p = FindKeyword(upper, length);
    SpoolSetFontStyle(kPlain);
    if (p == std::string::npos) {
      QueuePiece(line);
      line.clear();
      break;
    }
    QueuePiece(std::string_view(line).substr(0, p));
    SpoolSetFontStyle(kBold);
    QueuePiece(std::string_view(line).substr(p, length));
    SpoolSetFontStyle(kPlain);
    line.erase(0, p + length);
  }
  SpoolPrintLn("");
}

void PrintListingHeader(std::string_view title) { PageHeader(ListingPage, title); }
void PrintReportHeader(std::string_view title) { PageHeader(ReportPage, title); }

void PrintSourceListing(std::string_view fileName, std::string_view title) {
  if (!FileExists(fileName)) return;
  TextFile f;
  AssignFile(f, fileName);
  Reset(f);
  if (IOResult() != 0 || f.state != FileState::Input) return;
  SpoolInit();
  // Without a printer there are no lines per page; one line a page still ends.
  const int32_t perPage = std::max(SpoolMaxLines("Arial", 10) - kListingHeaderLines, 1);
  const size_t columns = ColumnsFrom(kBodyMargin);
  ListingPage = 0;
  PrintListingHeader(title);
  BodyStart();
  int32_t used = 0;
  std::string line;
  while (ReadLn(f, line)) {
    // A long line goes on over the next lines, on the same page.
    const std::vector<std::string> pieces = Wrapped(ExpandTabs(line), columns);
    if (used > 0 && used + int32_t(pieces.size()) > perPage) {
      SpoolNewPage();
      PrintListingHeader(title);
      BodyStart();
      used = 0;
    }
    for (const std::string& piece : pieces) PrintHighlightedLine(piece);
    used += int32_t(pieces.size());
  }
  CloseFile(f);
  SpoolPrint();
}

void PrintConfiguration() {
  SpoolInit();
  const int32_t perPage = SpoolMaxLines("Arial", 10) - kReportHeaderLines;
  ReportPage = 0;
  PrintReportHeader(kReportTitle);
  BodyStart();
  ConfigScreen* grid = CurrentConfigScreen();
  const std::string L[10] = {"",
                             Label("Equipement"),
                             Label("Description"),
                             Label("Type"),
                             Label("NB Bytes"),
                             Label("Mot Quorix PLC"),
                             Label("Commande"),
                             Label("C.Garde"),
                             Label("Commentaires"),
                             Label("Param\xE8tres")};
  const size_t headColumns = ColumnsFrom(kBodyMargin), moduleColumns = ColumnsFrom(kModuleMargin);
  int32_t lines = 0;
  for (int j = 1; grid && j <= kGridLastRow; ++j) {
    std::string cell[10];
    for (int c = 1; c <= 9; ++c) cell[c] = grid->GridGetCellText(c, j);
    if (cell[1].empty()) continue;
    const bool head = cell[3] == "PCon";
    // A head station's row is one report line, a module's two; each goes
    // on over as many lines as the page's width needs.
    std::vector<std::string> text(1);
    const auto field = [&](int c, bool blank) {
      if (!cell[c].empty()) text.back() += L[c] + ":" + cell[c] + (blank ? " " : "");
    };
    if (head) text.back() = L[1] + ":" + cell[1] + " ";
    field(2, true);
    if (!head) field(3, true);
    field(4, false);
    if (!head) text.emplace_back();
    field(5, true);
    field(6, true);
    field(7, true);
    // Every saved cell is printed, the comment of a module row too.
    field(8, !cell[9].empty());
    field(9, false);
    std::vector<std::vector<std::string>> pieces;
    int32_t count = 0;
    for (const std::string& t : text) {
      pieces.push_back(Wrapped(t, head ? headColumns : moduleColumns));
      count += int32_t(pieces.back().size());
    }
    // A row stays on one page.
    if (lines > 0 && lines + count > perPage) {
      SpoolNewPage();
      PrintReportHeader(kReportTitle);
      BodyStart();
      lines = 0;
    }
    SpoolSetFontStyle(head ? kBold : kPlain);
    SpoolSetMargin(head ? kBodyMargin : kModuleMargin);
    for (const auto& line : pieces)
      for (const std::string& piece : line) SpoolPrintLn(piece);
    lines += count;
  }
  SpoolPrint();
}
