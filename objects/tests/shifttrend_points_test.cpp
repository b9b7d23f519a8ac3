/*
 * Tests the point list behind a shift trend: appending, ring mode that overwrites the oldest slot,
 * prepending, capacity growth, range checks and the curve-file round trip. The helpers fill a list
 * from a vector and read it back in logical order. Saved files are compared byte for byte with
 * fixtures. Loads go through a copy in a temporary directory, because a malformed file is deleted
 * by the loader.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "objects/shifttrend/pointlist.h"
#include "objects/tests/support/fixtures.h"
#include "platform/system/files.h"
#include "platform/tests/support/temp_dir.h"

// The points of tests/data/make_curves.py.
const CurvePoint kA{1.0, 10.0, 0}, kB{2.0, 20.5, 1}, kC{3.0, -30.25, 0x45}, kD{4.0, 40.0, -1}, kP{0.5, 5.0, 7};

// Equality is bytewise over the whole point, so a NaN coordinate equals itself and -0.0 differs
// from 0.0.
bool operator==(const CurvePoint& l, const CurvePoint& r) { return std::memcmp(&l, &r, sizeof l) == 0; }
// Lets gtest print points in failure messages instead of raw bytes.
void PrintTo(const CurvePoint& p, std::ostream* os) { *os << "(" << p.X << ", " << p.Y << ", " << p.Flags << ")"; }

namespace {

using Points = std::vector<CurvePoint>;

// Reads points oldest first through PointAt, which maps logical indexes onto storage slots. The
// result is therefore independent of where a wrapped ring starts.
Points Logical(const TiPlotDataNullList& list) {
  Points out;
  for (int32_t i = 0; i < list.Count(); ++i) out.push_back(*list.PointAt(i));
  return out;
}

// A fixture copied where the loader may delete it.
std::string CopiedFixture(const TempDir& dir, const std::string& name) {
  // Writes the fixture text into the temporary directory, so a loader that deletes the file only
  // removes this copy.
  WriteWholeFile(dir / name, FixtureText(name));
  return dir / name;
}

TiPlotDataNullList& Fill(TiPlotDataNullList& list, const Points& points) {
  for (const CurvePoint& p : points) list.AddRecord(p);
  return list;
}

// Trace: a ring of 3 holds a, b, c in slots 0 to 2. Adding d reuses slot 0 and moves the start to
// 1, so the logical order is b, c, d and MapIndex(2) is (1 + 2) mod 3 = 0. The file keeps this
// storage order, so loading it restores the same start. Prepending p to the full ring also returns
// slot 0, and the newest point, d, is dropped.
TEST(PointList, FullRingReplacesTheOldestAndSavesItsSlotsInStorageOrder) {
  TempDir dir;
  TiPlotDataNullList ring;
  ring.SetRingBufferSize(3);
  Fill(ring, {kA, kB, kC});
  EXPECT_EQ(ring.AddRecord(kD), 0) << "d takes the slot of a";
  EXPECT_EQ(Logical(ring), (Points{kB, kC, kD}));
  EXPECT_EQ(ring.RingStart(), 1);
  EXPECT_EQ(ring.MapIndex(2), 0);
  ring.SaveCurveFile(dir / "ring.cur");
  EXPECT_EQ(ReadWholeFile(dir / "ring.cur"), FixtureText("ring3_dbc.cur"));

  TiPlotDataNullList back;
  back.SetRingBufferSize(3);
  back.LoadCurveFile(CopiedFixture(dir, "ring3_dbc.cur"));
  EXPECT_EQ(Logical(back), (Points{kB, kC, kD}));
  EXPECT_EQ(back.RingStart(), 1);
  back.SaveCurveFile(dir / "again.cur");
  EXPECT_EQ(ReadWholeFile(dir / "again.cur"), FixtureText("ring3_dbc.cur")) << "comes back exactly as saved";

  EXPECT_EQ(back.PrependXY(kP.X, kP.Y, kP.Flags), 0);
  EXPECT_EQ(Logical(back), (Points{kP, kB, kC})) << "the newest point is lost";
  back.SaveCurveFile(dir / "prepended.cur");
  EXPECT_EQ(ReadWholeFile(dir / "prepended.cur"), FixtureText("ring3_pbc.cur"));
}

// In a ring that still has room, a prepend returns logical index 0 and shifts the existing points
// up. Outside ring mode it returns the new last index.
TEST(PointList, PrependOnARingThatIsNotFullMovesThePointsUp) {
  TiPlotDataNullList ring;
  ring.SetRingBufferSize(4);
  EXPECT_EQ(ring.PrependXY(kA.X, kA.Y, kA.Flags), 0);
  ring.AddRecord(kB);
  EXPECT_EQ(ring.PrependXY(kP.X, kP.Y, kP.Flags), 0);
  EXPECT_EQ(Logical(ring), (Points{kP, kA, kB}));
  TiPlotDataNullList plain;
  plain.AddRecord(kA);
  EXPECT_EQ(plain.PrependXY(kP.X, kP.Y, kP.Flags), 1) << "outside ring mode a prepend appends";
  EXPECT_EQ(Logical(plain), (Points{kA, kP}));
}

TEST(PointList, GrowsInStepsAndARingSmallerThanCountKeepsTheNewest) {
  TempDir dir;
  TiPlotDataNullList list;
  Points ten;
  for (int n = 1; n <= 10; ++n) ten.push_back({double(n), n * 1.5, n});
  Fill(list, ten);
  // The asserts fix the growth rule: steps of 4 while the list is small, then a quarter more with
  // integer division, as in 76 + 76/4 = 95 and 95 + 95/4 = 118.
  EXPECT_EQ(list.Capacity(), 12) << "4, 8, then 12";
  list.SetRingBufferSize(4);
  // Shrinking the ring below the count keeps the newest points, here 7 to 10 of the ten.
  EXPECT_EQ(Logical(list), Points(ten.begin() + 6, ten.end()));
  EXPECT_EQ(list.Capacity(), 4);
  list.SaveCurveFile(dir / "four.cur");
  EXPECT_EQ(ReadWholeFile(dir / "four.cur"), FixtureText("ring4_of10.cur"));

  TiPlotDataNullList big;
  for (int i = 0; i < 100; ++i) big.AddRecord(kA);
  EXPECT_EQ(big.Capacity(), 118) << "... 60, 76, then a quarter more: 95, 118";
}

// Setting the size to 0 ends ring mode. A wrapped list is emptied, while an unwrapped one keeps
// its points in order.
TEST(PointList, EndingRingModeEmptiesOnlyAWrappedList) {
  for (bool wrapped : {false, true}) {
    TiPlotDataNullList ring;
    ring.SetRingBufferSize(3);
    Fill(ring, wrapped ? Points{kA, kB, kC, kD} : Points{kA, kB});
    ring.SetRingBufferSize(0);
    EXPECT_FALSE(ring.RingMode());
    EXPECT_EQ(ring.RingBufferSize(), 0);
    EXPECT_EQ(Logical(ring), wrapped ? Points{} : (Points{kA, kB})) << wrapped;
  }
}

// An out-of-range index sets missing and leaves x and y as they were, which the sentinel values 7
// and 8 show.
TEST(PointList, IndexesOutsideTheListAreMissing) {
  TiPlotDataNullList list;
  Fill(list, {kA, kB});
  for (int32_t i : {-1, 2}) {
    double x = 7, y = 8;
    bool missing = false;
    list.GetPoint(i, x, y, missing);
    EXPECT_TRUE(missing);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(list.PointAt(i), nullptr);
    EXPECT_EQ(list.MapIndex(i), -1);
  }
  double x = 0, y = 0;
  bool missing = true;
  list.GetPoint(1, x, y, missing);
  EXPECT_FALSE(missing);
  EXPECT_EQ(x, kB.X);
  EXPECT_EQ(y, kB.Y);
  EXPECT_EQ(list.GetX(0), kA.X);
}

// Both a capacity above MaxCount and a negative one throw EListError. DeleteOldest refuses -1 and
// Count itself. Neither refusal changes the points.
TEST(PointList, RefusedSizesLeaveTheListAsItWas) {
  TiPlotDataNullList list;
  Fill(list, {kA, kB, kC});
  EXPECT_EQ(list.MaxCount(), 107374182);
  for (int32_t n : {list.MaxCount() + 1, -1}) {
    try {
      list.SetCapacity(n);
      ADD_FAILURE() << n;
    } catch (const EListError& e) {
      EXPECT_STREQ(e.what(), "Exceed Maximum List Size");
    }
  }
  for (int32_t n : {-1, 3}) {
    try {
      list.DeleteOldest(n);
      ADD_FAILURE() << n;
    } catch (const EListError& e) {
      EXPECT_STREQ(e.what(), "Delete size out of Range");
    }
  }
  EXPECT_EQ(Logical(list), (Points{kA, kB, kC}));
  list.DeleteOldest(2);
  EXPECT_EQ(Logical(list), (Points{kC}));
}

// Only the whole file loads, and it is kept. Every other case leaves the list empty and deletes
// the file. A path that does not exist loads nothing and creates no file.
TEST(PointList, CurveFilesThatAreNotWholeAreDeletedAndLoadNothing) {
  struct Case {
    const char* file;
    Points loaded;
    bool kept;
  } cases[] = {
      {"k3.cur", {kA, kB, kC}, true},
      {"k3_plus5.cur", {}, false},
      {"foreign.cur", {}, false},
      {"short6.cur", {}, false},
      {"header9.cur", {}, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = CopiedFixture(dir, c.file);
    TiPlotDataNullList list;
    list.SetRingBufferSize(8);
    list.LoadCurveFile(path);
    EXPECT_EQ(Logical(list), c.loaded) << c.file;
    EXPECT_EQ(FileExists(path), c.kept) << c.file;
  }
  TempDir dir;
  TiPlotDataNullList list;
  list.LoadCurveFile(dir / "none.cur");
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(FileExists(dir / "none.cur"));
}

// A stored start past the points or below zero reads as 0, so the points come back in file order.
TEST(PointList, ARingStartOutsideThePointsReadsAsZero) {
  for (const char* file : {"start5.cur", "start_neg.cur"}) {
    TempDir dir;
    TiPlotDataNullList list;
    list.SetRingBufferSize(3);
    list.LoadCurveFile(CopiedFixture(dir, file));
    EXPECT_EQ(list.RingStart(), 0) << file;
    EXPECT_EQ(Logical(list), (Points{kA, kB, kC})) << file;
  }
}

// The order read from the file survives a different ring size. A larger ring appends after d, and
// a smaller one keeps the newest two.
TEST(PointList, AWrappedFileInARingOfAnotherSizeKeepsTheOrderOfItsPoints) {
  TempDir dir;
  const std::string path = CopiedFixture(dir, "ring3_dbc.cur");
  TiPlotDataNullList larger;
  larger.SetRingBufferSize(5);
  larger.LoadCurveFile(path);
  larger.AddRecord(kA);
  EXPECT_EQ(Logical(larger), (Points{kB, kC, kD, kA})) << "the next point goes after the newest";
  TiPlotDataNullList smaller;
  smaller.SetRingBufferSize(2);
  smaller.LoadCurveFile(path);
  EXPECT_EQ(Logical(smaller), (Points{kC, kD}));
}

// A missing directory or a read-only target throws EInOutError, and the existing content stays
// unchanged.
TEST(PointList, AFailedSaveIsReportedAndKeepsTheOldFile) {
  TempDir dir;
  TiPlotDataNullList list;
  Fill(list, {kA});
  EXPECT_THROW(list.SaveCurveFile(dir / "missing/c.cur"), EInOutError);
  WriteWholeFile(dir / "c.cur", "old");
  ASSERT_TRUE(FileSetAttr(dir / "c.cur", faReadOnly));
  EXPECT_THROW(list.SaveCurveFile(dir / "c.cur"), EInOutError);
  EXPECT_EQ(ReadWholeFile(dir / "c.cur"), "old");
}

}  // namespace
