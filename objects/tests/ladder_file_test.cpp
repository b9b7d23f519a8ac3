// The .lad reader and the mnemonics table, against files written by
// tests/data/make_ladder_files.py.
#include <gtest/gtest.h>

#include "objects/ladder/laddercells.h"
#include "objects/ladder/mnemonics.h"
#include "support/fixtures.h"

namespace {

using QLADDER::Cellule;

class LadderFile : public ::testing::Test {
 protected:
  void SetUp() override { mnemonics_.Parse(FixtureText("MNEMOS")); }
  LadderReadResult Read(const std::string& name) {
    return ReadLadder(FixtureText(name), cells_, LadderZoomTable[2], 10, mnemonics_);
  }
  const Cellule& At(int row, int col) const { return *cells_.At(row, col); }

  LadderMnemonics mnemonics_;
  LadderCells cells_;
};

TEST_F(LadderFile, MnemonicsAreReadInWindows1252AndAnEmptyNameFindsNothing) {
  EXPECT_EQ(mnemonics_.Count(), 4u);  // M12 twice (the later wins), E3.0, A4.1, the line without a tab
  const TTripleStr* m12 = mnemonics_.Find("M12");
  ASSERT_NE(m12, nullptr);
  EXPECT_EQ(m12->Mnemonic, "Moteur marche");
  EXPECT_EQ(m12->Comment, "");
  const TTripleStr* e30 = mnemonics_.Find("e3.0");
  ASSERT_NE(e30, nullptr);
  EXPECT_EQ(e30->Mnemonic, "D\xE9part");
  EXPECT_EQ(e30->Comment, "Bouton vert");
  EXPECT_EQ(mnemonics_.Find(""), nullptr);
  EXPECT_EQ(mnemonics_.Find("Sans tabulation"), nullptr);

  LadderMnemonics t;
  t.Parse("M12\tMotor on");
  ASSERT_NE(t.Find("m12"), nullptr);
  EXPECT_EQ(t.Find("m12")->Mnemonic, "Motor on");
  EXPECT_EQ(t.Find("m12")->Comment, "");
  t.Parse(std::string(300, 'x') + "\tlong\n\xC9T\xC9\tsummer");
  EXPECT_EQ(t.Find(std::string(300, 'x')), nullptr);  // the line is cut at 255 characters
  ASSERT_NE(t.Find("\xE9t\xE9"), nullptr);               // letter case of Windows-1252 letters
}

TEST_F(LadderFile, Format1RowsEndAfterACoilWhichGoesToTheCoilColumn) {
  const LadderReadResult r = Read("f1.lad");
  EXPECT_EQ(r.Format, 1);
  ASSERT_TRUE(r.Replaced);
  EXPECT_EQ(cells_.ColumnCount, 12);
  ASSERT_EQ(cells_.RowCount, 7);  // two segment headers and five rungs
  ASSERT_EQ(cells_.Cells.size(), 84u);

  // Segment headers, renumbered, and the comment two cells on.
  EXPECT_EQ(At(0, 0).Kind, lkSegment);
  EXPECT_EQ(At(0, 0).SegmentNo, 1);
  EXPECT_EQ(At(0, 2).Kind, lkComment);
  EXPECT_EQ(At(0, 2).Name, "Moteur");
  EXPECT_EQ(At(3, 0).Kind, lkSegment);
  EXPECT_EQ(At(3, 0).SegmentNo, 2);

  // Contact, closed contact, coil: the coil in column 10, a wire in 9.
  EXPECT_EQ(At(1, 0).Kind, lkContact);
  EXPECT_EQ(At(1, 0).Name, "M12");
  EXPECT_EQ(At(1, 0).Mnemonic, "Moteur marche");
  EXPECT_EQ(At(1, 1).Kind, lkContactNC);
  EXPECT_EQ(At(1, 1).Comment, "Bouton vert");
  EXPECT_EQ(At(1, 2).Kind, lkEmpty);
  EXPECT_EQ(At(1, 2).Name, "");
  EXPECT_EQ(At(1, 9).Kind, lkWire);
  EXPECT_EQ(At(1, 10).Kind, lkCoil);
  EXPECT_EQ(At(1, 10).Name, "A4.1");
  EXPECT_TRUE(At(1, 10).CoilColumn);
  // The coil's comment goes to the last column as a comment cell.
  EXPECT_EQ(At(1, 11).Kind, lkComment);
  EXPECT_EQ(At(1, 11).Name, "Sortie pompe");

  // A block top and its right part; the next record two cells on.
  EXPECT_EQ(At(2, 0).Kind, lkBlockTop);
  EXPECT_EQ(At(2, 0).Title, "TON");
  EXPECT_EQ(At(2, 1).Kind, lkBlockRight);
  EXPECT_EQ(At(2, 1).Title, "TON");
  EXPECT_EQ(At(2, 1).Name, "T1");
  EXPECT_EQ(At(2, 1).OutLabel, "Q");
  EXPECT_EQ(At(2, 1).Display, 1);
  EXPECT_EQ(At(2, 2).Kind, lkContact);
  EXPECT_EQ(At(2, 2).Name, "E1");
  EXPECT_EQ(At(2, 10).Kind, lkCoil);

  // Ten records make a row; the eleventh starts the next.
  for (int c = 0; c < 10; ++c) EXPECT_EQ(At(4, c).Kind, lkWire) << c;
  EXPECT_EQ(At(5, 0).Kind, lkContact);
  EXPECT_EQ(At(5, 0).Name, "X");
  EXPECT_EQ(At(5, 10).Name, "Y");

  // A left pin takes its left neighbour's name, which is emptied.
  EXPECT_EQ(At(6, 0).Kind, lkEmpty);
  EXPECT_EQ(At(6, 1).Kind, lkLeftPin);
  EXPECT_EQ(At(6, 1).Name, "MW10");
  EXPECT_EQ(At(6, 1).Display, 3);
  EXPECT_EQ(At(6, 1).DefaultText, "???");
  EXPECT_EQ(At(6, 2).Kind, lkRightPin);
  EXPECT_EQ(At(6, 2).OutLabel, "OUT");
}

TEST_F(LadderFile, Format2KeepsItsRecordsAndSegmentNumbers) {
  const LadderReadResult r = Read("f2.lad");
  EXPECT_EQ(r.Format, 2);
  ASSERT_EQ(cells_.Cells.size(), 24u);
  EXPECT_EQ(cells_.RowCount, 2);
  EXPECT_EQ(At(0, 0).Kind, lkSegment);
  EXPECT_EQ(At(0, 0).SegmentNo, 5);
  EXPECT_EQ(At(0, 2).Name, "Hello");
  const Cellule& contact = At(1, 0);
  EXPECT_EQ(contact.Kind, lkContactNC);
  EXPECT_EQ(contact.VLink, 1);
  EXPECT_EQ(contact.Mnemonic, "Moteur marche");  // looked up again, not as stored
  const Cellule& pin = At(1, 1);
  EXPECT_EQ(pin.Kind, lkRightPin);
  EXPECT_EQ(pin.Name, "MW2");
  EXPECT_EQ(pin.OutType, 2);
  EXPECT_EQ(pin.Display, 2);
  EXPECT_EQ(pin.Negated, 1);
  EXPECT_EQ(pin.DefaultText, "0");
  EXPECT_EQ(At(1, 2).ProgNo, 3);
  EXPECT_EQ(At(1, 2).Comment, "Sub");  // a program call's hint is its name
  EXPECT_EQ(At(1, 3).ProgNo, -1);
  EXPECT_EQ(At(1, 3).InType, kLadderTypeNone);
  // Layout: positions from the level's origin, neighbours and column flags.
  EXPECT_EQ(At(1, 1).X, LadderZoomTable[2].OriginX + At(1, 0).Width);
  EXPECT_EQ(At(1, 1).Y, LadderZoomTable[2].OriginY + At(0, 0).Height);
  EXPECT_EQ(At(1, 1).Up, &At(0, 1));
  EXPECT_TRUE(At(1, 0).LeftRail);
  EXPECT_TRUE(At(1, 11).LastColumn);
}

TEST_F(LadderFile, ShortOrDamagedFilesMakeNoMoreCellsThanTheyHold) {
  struct Case {
    const char* file;
    int format;
    bool replaced;
    size_t cells;
  };
  for (const Case& c : {Case{"short_rows.lad", 2, true, 2}, Case{"long_name.lad", 2, true, 1},
                        Case{"f1_counts.lad", 1, true, 24}, Case{"format3.lad", 3, false, 24}}) {
    ASSERT_TRUE(Read("f2.lad").Replaced);
    const LadderReadResult r = Read(c.file);
    EXPECT_EQ(r.Format, c.format) << c.file;
    EXPECT_EQ(r.Replaced, c.replaced) << c.file;
    EXPECT_EQ(cells_.Cells.size(), c.cells) << c.file;
  }
  Read("long_name.lad");
  EXPECT_EQ(At(0, 0).Name, "abc" + std::string(50, 'x'));  // the rest of the file
  Read("f1_counts.lad");
  EXPECT_EQ(At(1, 10).Name, "Q1");
  for (std::string bytes : {std::string(), std::string("\x02\x00", 2), std::string("\x02\0\0\0\xFF\xFF\xFF\x7F\x02\0\0\0", 12)}) {
    LadderCells cells;
    ReadLadder(bytes, cells, LadderZoomTable[2], 10, mnemonics_);
    EXPECT_TRUE(cells.Cells.empty());
  }
}

TEST_F(LadderFile, EmptyingABlockTopEmptiesItsWholeBlock) {
  LadderCells cells;
  for (int i = 0; i < 3; ++i) cells.AppendRow(LadderZoomTable[2], 10, nullptr);
  cells.Link(LadderZoomTable[2]);
  cells.At(0, 0)->VLink = 1;
  Cellule& top = *cells.At(1, 0);
  top.Kind = lkBlockTop;
  top.BlockTop = 1;
  cells.At(1, 1)->Kind = lkBlockRight;
  cells.At(1, 1)->BlockTop = 1;
  cells.At(2, 0)->Kind = lkLeftPin;
  cells.At(2, 0)->BoxEnd = 1;
  cells.At(2, 1)->Kind = lkRightPin;
  top.Reset();
  for (int r = 1; r < 3; ++r)
    for (int c = 0; c < 2; ++c) EXPECT_EQ(cells.At(r, c)->Kind, lkEmpty) << r << "/" << c;
  EXPECT_EQ(cells.At(0, 0)->VLink, 0);
  EXPECT_EQ(top.ProgNo, -1);
  EXPECT_EQ(top.Display, 1);
}

}  // namespace
