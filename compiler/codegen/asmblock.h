// Inline assembler blocks: the lines between ASM and END, assembled with the
// line assembler into the code buffer. Labels are laid out from the block
// address 1000 in three passes; script names become memory operands with the
// fix-ups the loader needs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CodeBuffer;
class SymbolTables;
class TParser;

struct AsmBlockLine {
  std::string text;
  int32_t sourceLine = 0;
};

// Where every pass starts the block address; only relative jumps and calls
// give a label a meaning at run time.
inline constexpr int32_t kAsmBlockOrigin = 1000;

// Assembles lines and emits their code at the code position. Returns the
// first error text (at most 255 characters), empty on success; lineIndex is
// then the index of the failing line. An error before the last pass leaves
// no code of the block in the buffer.
std::string AssembleAsmBlock(const std::vector<AsmBlockLine>& lines, SymbolTables& symbols,
                             CodeBuffer& code, int32_t& lineIndex);

// Rebuilds the block's lines from the parser's tokens, from the current
// token up to END, and reads past END. False (with "End Manquant" recorded)
// when the text ends first.
bool ReadAsmBlockLines(TParser& parser, std::vector<AsmBlockLine>& lines);

// The ASM statement with the parser standing on the token after ASM: reads
// the block and END, then assembles the block unless an error is recorded.
// An assembler error becomes the compile error at the failing line's source
// line, column 1. False when an error is recorded.
bool CompileAsmStatement(TParser& parser, SymbolTables& symbols, CodeBuffer& code);
