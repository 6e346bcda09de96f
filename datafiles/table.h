// Two-dimensional tables of the program: node index first, indexed from 1,
// stored with the node index varying fastest (column by column), so that a
// table's storage order is its order in the data files. A table owns its
// memory and frees it when it goes, so that a call that ends at a failure
// (textio/failure_end.h) leaves nothing behind.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace vardo {

template <class T>
struct Table {
  T* data = nullptr;
  int64_t rows = 0;
  int64_t columns = 0;

  Table() = default;
  ~Table() { std::free(data); }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  Table(Table&& other) noexcept
      : data(std::exchange(other.data, nullptr)), rows(std::exchange(other.rows, 0)),
        columns(std::exchange(other.columns, 0)) {}
  Table& operator=(Table&& other) noexcept {
    std::swap(data, other.data);
    std::swap(rows, other.rows);
    std::swap(columns, other.columns);
    return *this;
  }

  T& at(int64_t row, int64_t column) { return data[(column - 1) * rows + (row - 1)]; }
  const T& at(int64_t row, int64_t column) const { return data[(column - 1) * rows + (row - 1)]; }
  int64_t size() const { return rows * columns; }
  int64_t bytes() const { return size() * static_cast<int64_t>(sizeof(T)); }
};

// Tables whose size in bytes reaches this fail with 179.
inline constexpr unsigned __int128 kTableByteLimit = static_cast<unsigned __int128>(1) << 32;

// How a table will be written: whole (its pages are put in place at its
// creation, in one call), or in a few places (left to the page faults, so
// that the pages the run never writes take no memory).
enum class TableFill { whole, sparse };

// Checks the shape and gets zeroed memory for rows x columns values of
// valueBytes each; negative counts count as 0. Fails the run with 179 when
// the size reaches 2^32 bytes and with 41 when the memory cannot be had.
// Returns nullptr only for an empty table.
void* allocateTableMemory(int64_t rows, int64_t columns, size_t valueBytes,
                          TableFill fill = TableFill::whole);

// Test seam: the function that gets zeroed memory (calloc by default).
using TableAllocator = void* (*)(size_t count, size_t size);
void setTableAllocatorForTesting(TableAllocator allocator);

template <class T>
void releaseTable(Table<T>& table) {
  std::free(table.data);
  table.data = nullptr;
  table.rows = 0;
  table.columns = 0;
}

template <class T>
void createTable(Table<T>& table, int64_t rows, int64_t columns, TableFill fill = TableFill::whole) {
  releaseTable(table);
  rows = rows < 0 ? 0 : rows;
  columns = columns < 0 ? 0 : columns;
  table.data = static_cast<T*>(allocateTableMemory(rows, columns, sizeof(T), fill));
  table.rows = rows;
  table.columns = columns;
}

}  // namespace vardo
