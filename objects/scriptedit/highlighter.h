// What the source editor asks of a syntax highlighter. The editor keeps the
// state at the end of each line and hands it back as the start of the next, so
// a construct that spans lines (an open comment, an assembler block) is
// coloured without rescanning the text above it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/controls/controls.h"
#include "platform/draw/graphics.h"

// How a kind of token is drawn. clNone stands for the editor's own text
// colour or background.
struct TSynHighlighterAttributes {
  std::string Name;
  TColor Foreground = clNone;
  TColor Background = clNone;
  TFontStyles Style = 0;
};

class TSynCustomHighlighter : public TComponent {
 public:
  // A line state; its values belong to the highlighter.
  using TRange = int32_t;

  explicit TSynCustomHighlighter(TComponent* owner) : TComponent(owner) {}
  std::string ClassName() const override { return "TSynCustomHighlighter"; }

  // Starts the line (a copy is kept) in the given state; the first token is
  // ready at once.
  virtual void SetLine(std::string_view line, TRange startRange) = 0;
  // Moves to the next token; at the end of the line it stays there.
  virtual void Next() = 0;
  virtual bool GetEol() const = 0;
  virtual std::string_view GetToken() const = 0;
  // Byte offset of the token in the line.
  virtual int GetTokenPos() const = 0;
  virtual int GetTokenKind() const = 0;
  // nullptr: drawn with the editor's own look. Read it before Next, which
  // may change it.
  virtual const TSynHighlighterAttributes* GetTokenAttribute() const = 0;
  // The state after the current token; after the last one, the line's end state.
  virtual TRange GetRange() const = 0;
  // Back to the state at the start of a text.
  virtual void ResetRange() = 0;
};
