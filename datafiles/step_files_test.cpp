#include "datafiles/step_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datafiles/channel.h"
#include "tests/support/channel_testing.h"

namespace vardo {
namespace {

TEST(LoadStepNames, SixCharactersFromTheStepAlone) {
  struct NameCase {
    int32_t step;
    const char* name;
  };
  for (NameCase c : {NameCase{1, "1.unf "}, {7, "7.unf "}, {9, "9.unf "}, {10, "10.unf"}, {42, "42.unf"},
                     {99, "99.unf"}, {0, "      "}, {100, "      "}, {-1, "      "}}) {
    EXPECT_EQ(loadStepFileName(c.step), c.name) << c.step;
  }
}

TEST(ElementRecordLength, WrapsAsA32BitCount) {
  EXPECT_EQ(elementRecordLength(3), 80);
  EXPECT_EQ(elementRecordLength(-7), 0);
  EXPECT_LT(elementRecordLength(268435456), 1);
}

// The field table that the inspector shows lies where the assembly reads:
// elementForce and elementState at the offsets of their accessors, every
// field back to back, the last one ending with the record's fields.
TEST(ElementRecordFields, BackToBackWhereTheAccessorsRead) {
  for (int64_t dofs : {0, 2, 3, 5}) {
    const auto fields = elementRecordFields(dofs);
    ASSERT_EQ(fields.size(), static_cast<size_t>(dofs + 8));
    std::vector<unsigned char> record(static_cast<size_t>(elementRecordBytes(dofs)), 0);
    int64_t next = 0;
    for (const ElementField& field : fields) {
      EXPECT_EQ(field.offset, next) << field.name;
      next += field.kind == ElementFieldKind::real64 ? 8 : 4;
      if (field.name == "elementForce") {
        const double force = -4.5;
        std::memcpy(record.data() + field.offset, &force, 8);
      } else if (field.name == "elementState") {
        const int32_t state = -3;
        std::memcpy(record.data() + field.offset, &state, 4);
      }
    }
    EXPECT_EQ(next, elementRecordBytes(dofs));
    EXPECT_EQ(elementForceAt(record.data(), false, dofs), -4.5);
    EXPECT_EQ(elementStateAt(record.data(), false, dofs), -3);
    EXPECT_EQ(fields.front().name, dofs > 0 ? "direction1" : "elementValue1");
    EXPECT_EQ(fields.back().name, "elementExtra");
  }
}

// u.UNF's rows of the nodes with values, against the record read whole:
// nodes first, last and between, in files whose record is longer than the
// values and split into subrecords (the piece is 16,384 values, so the
// larger table crosses pieces).
TEST(NodeDisplacementRows, TheRowsOfTheNodesAsTheWholeRecordHoldsThem) {
  testing::ScratchDir dir;
  // u.UNF is opened in the working directory: the test's, for its time.
  struct InDirectory {
    std::string before = std::filesystem::current_path().string();
    explicit InDirectory(const std::string& path) { std::filesystem::current_path(path); }
    ~InDirectory() { std::filesystem::current_path(before); }
  } inDirectory(dir.path);
  for (int64_t nodes : {int64_t{7}, int64_t{20'000}}) {
    const int64_t dofs = 3;
    std::vector<double> all(static_cast<size_t>(nodes * dofs + 5));
    for (size_t i = 0; i < all.size(); ++i) all[i] = 0.5 * static_cast<double>(i) - 3.0;
    setSubrecordLimitForTesting(40'000);
    testing::writeFile(dir.file("u.UNF"), "");
    openChannel(3, dir.file("u.UNF"), "OLD", Organization::sequentialBinary);
    const RecordSource source{all.data(), static_cast<int64_t>(all.size()), 8};
    writeSequentialRecord(3, {&source, 1});
    closeChannel(3);
    setSubrecordLimitForTesting(0);
    for (const std::vector<int32_t>& wanted :
         {std::vector<int32_t>{}, std::vector<int32_t>{1}, std::vector<int32_t>{static_cast<int32_t>(nodes)},
          std::vector<int32_t>{1, 2, 5, static_cast<int32_t>(nodes)}}) {
      SCOPED_TRACE(::testing::Message() << nodes << " nodes, " << wanted.size() << " rows");
      Table<double> rows;
      createTable(rows, static_cast<int64_t>(wanted.size()), dofs);
      readNodeDisplacementRows(nodes, dofs, wanted, rows, 3);
      for (size_t r = 0; r < wanted.size(); ++r) {
        for (int64_t k = 1; k <= dofs; ++k) {
          EXPECT_EQ(rows.at(static_cast<int64_t>(r) + 1, k), all[static_cast<size_t>((k - 1) * nodes + wanted[r] - 1)]);
        }
      }
      releaseTable(rows);
    }
  }
}

}  // namespace
}  // namespace vardo
