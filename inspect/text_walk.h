// Reading a text file of a case statement by statement with the run's own
// free-form scanner and line rules, but with a status and a place for every
// failure instead of the end of the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "inspect/diagnostics.h"
#include "textio/free_form_reader.h"

namespace vardo::inspect {

struct TextWalk {
  std::string_view text;  // the whole file as the channel holds it
  size_t position = 0;    // the start of the next line to read
  // Line counting goes forward from the last place asked for.
  size_t countedTo = 0;
  int64_t linesBefore = 0;  // line feeds before countedTo
};

// Line and column (both from 1) of a byte offset.
Place placeAt(TextWalk& walk, size_t offset);

// One free-form read. begin() is false when there is no line to read (24).
struct Statement {
  TextWalk& walk;
  TokenScanner scanner{};
  size_t failedAt = 0;   // offset of the value that failed
  std::vector<size_t> integerWords;  // words an integer was read from (truth-value rule)

  explicit Statement(TextWalk& w) : walk(w) {}
  bool begin();
  ReadStatus take(int32_t& target);
  ReadStatus take(float& target);
  bool endedBySlash() const { return scanner.slashSeen; }
  // Offset where the statement's first value lies (after blank lines).
  size_t firstValueAt() const;
  // The rest of the last line is discarded; the walk moves to the next line.
  void end();
  // After the last value: the offset of a value left on the last line,
  // which the read drops.
  std::optional<size_t> leftOver() const;
  // The token at failedAt, for messages.
  std::string failedToken() const;
};

// The token at a byte offset of a text, for messages: at most 24 bytes, up
// to a separator or slash, control bytes shown as \xNN.
std::string tokenAt(std::string_view text, size_t offset);

}  // namespace vardo::inspect
