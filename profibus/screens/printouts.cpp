#include "profibus/screens/printouts.h"

#include <algorithm>
#include <cstdio>

#include "objects/spool/zkprint.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "runtime/stores/dictionary.h"
#include "profibus/config/dpconfig.h"

int32_t ListingPage = 0;
int32_t ReportPage = 0;

namespace {

constexpr size_t kMaxText = 255;
constexpr uint8_t kPlain = 1;
constexpr uint8_t kBold = 3;
constexpr int32_t kHeaderMargin = 150;
constexpr int32_t kBodyMargin = 200;
constexpr int32_t kModuleMargin = 250;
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
  SpoolSetFontSize(10);
  SpoolSetFontStyle(kPlain);
  SpoolSetFontName("Courier New");
}

// The body of each page starts the same in both documents.
void BodyStart() {
  SpoolSetMargin(kBodyMargin);
  SpoolSetFontSize(10);
  SpoolSetFontName("Courier New");
  SpoolPrintLn(" ");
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

// Report lines are texts of at most 255 characters: what passes is cut.
void Append(std::string& line, std::string_view more) {
  line += more;
  if (line.size() > kMaxText) line.resize(kMaxText);
}

}  // namespace

std::string ExpandTabs(std::string_view text) {
  std::string line(text);
  for (size_t tab; (tab = line.find('\t')) != std::string::npos;) {
    const size_t p = tab + 1;
    const size_t blanks = (p / kTabWidth) * kTabWidth + kTabWidth - p;
    line.replace(tab, 1, blanks, ' ');
    if (line.size() > kMaxText) line.resize(kMaxText);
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
  ListingPage = 0;
  for (;;) {
    PrintListingHeader(title);
    BodyStart();
    for (int32_t n = 0; n < perPage; ++n) {
      std::string line;
      if (!ReadLn(f, line)) {
        CloseFile(f);
        SpoolPrint();
        return;
      }
      if (line.size() > kMaxText) line.resize(kMaxText);
      PrintHighlightedLine(ExpandTabs(line));
    }
    SpoolNewPage();
  }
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
  int32_t lines = 0;
  for (int j = 1; grid && j <= kGridLastRow; ++j) {
    std::string cell[10];
    for (int c = 1; c <= 9; ++c) cell[c] = grid->GridGetCellText(c, j);
    if (cell[1].empty()) continue;
    const bool head = cell[3] == "PCon";
    std::string line;
    const auto field = [&](int c, bool blank) {
      if (!cell[c].empty()) Append(line, L[c] + ":" + cell[c] + (blank ? " " : ""));
    };
    if (head) {
      SpoolSetFontStyle(kBold);
      SpoolSetMargin(kBodyMargin);
      Append(line, L[1] + ":" + cell[1] + " ");
    } else {
      SpoolSetFontStyle(kPlain);
      SpoolSetMargin(kModuleMargin);
    }
    field(2, true);
    if (!head) field(3, true);
    field(4, false);
    if (!head) {
      SpoolPrintLn(line);
      SpoolSetFontStyle(kPlain);
      line.clear();
      ++lines;
    }
    field(5, true);
    field(6, true);
    field(7, true);
    // Every saved cell is printed, the comment of a module row too.
    field(8, !cell[9].empty());
    field(9, false);
    SpoolPrintLn(line);
    if (++lines > perPage) {
      SpoolNewPage();
      PrintReportHeader(kReportTitle);
      BodyStart();
      lines = 0;
    }
  }
  SpoolPrint();
}
