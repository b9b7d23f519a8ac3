// The script editor's highlighter: splits a line of script source into
// tokens, colours keywords by group and carries open comments, directives,
// ASM blocks and property declarations from one line to the next.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "objects/scriptedit/highlighter.h"

enum class TPasTokenKind : int {
  Assembler,   // any token inside an ASM block
  Comment,
  Identifier,
  Keyword,
  EndOfLine,
  Number,
  Space,
  String,
  Symbol,
  Stray,       // "|", 127 and 128..255: drawn as a symbol
  Float,
  Hex,
  Directive,
  Char,        // #65, #$41
  SystemWord,  // StartDPM, EndDpm: drawn like plain text
};

// Line states; a TSynCustomHighlighter::TRange holds one of them.
enum class TPasRange : int {
  Normal,
  ParenComment,
  ParenCommentInBlock,
  BraceComment,
  BraceCommentInBlock,
  Directive,
  DirectiveInBlock,
  AsmBlock,
  Property,
  Exports,
};

class TSynPasSyn : public TSynCustomHighlighter {
 public:
  explicit TSynPasSyn(TComponent* owner);
  std::string ClassName() const override { return "TSynPasSyn"; }

  void SetLine(std::string_view line, TRange startRange) override;
  void Next() override;
  bool GetEol() const override { return kind_ == TPasTokenKind::EndOfLine; }
  std::string_view GetToken() const override {
    return std::string_view(line_).substr(pos_, run_ - pos_);
  }
  int GetTokenPos() const override { return static_cast<int>(pos_); }
  int GetTokenKind() const override { return static_cast<int>(TokenKind()); }
  const TSynHighlighterAttributes* GetTokenAttribute() const override;
  TRange GetRange() const override { return static_cast<TRange>(range_); }
  void ResetRange() override { range_ = TPasRange::Normal; }

  TPasTokenKind TokenKind() const;

 private:
  enum Attr { aAssembler, aComment, aPreprocessor, aIdentifier, aReservedWord, aNumber,
              aFloat, aHexadecimal, aSpace, aString, aCharacter, aSymbol, kAttrCount };

  // The byte at i, or -1 past the end of the line.
  int At(size_t i) const { return i < line_.size() ? static_cast<unsigned char>(line_[i]) : -1; }
  bool InBlock() const { return range_ == TPasRange::AsmBlock; }
  void ParenCommentRest();
  void BraceRest();
  void ScanString();
  void ScanNumber();
  void ScanIdentifier();
  void Symbol(size_t length);

  std::array<TSynHighlighterAttributes, kAttrCount> attrs_;
  std::string line_;
  size_t pos_ = 0;  // the token is line_[pos_, run_)
  size_t run_ = 0;
  TPasRange range_ = TPasRange::Normal;
  TPasTokenKind kind_ = TPasTokenKind::EndOfLine;
  bool asmStart_ = false;  // the token is the keyword that opened an ASM block
};
