// A long read statement (the loads of a step: a few integers, then millions
// of reals) taken a piece of the file at a time, so that its text is never
// held whole: each piece is read into one buffer used again, the values
// before the last item are read as usual from the first piece, and the
// reals of the last item in bulk (textio/free_form_halves.h), the line cut
// at a piece's end carried over to the next.
//
// Only what reads the same in pieces as whole is taken so: anything else (a
// value that is not a plain token, a line longer than a piece, the end of
// the data before the last value, a slash, a repeat form) makes it give up,
// and the statement is then read again the usual way, from the text whole,
// which stores the same values again and meets the same failure at the
// same place.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "datafiles/free_form_channels.h"
#include "textio/free_form_halves.h"

namespace vardo {

// Pieces of a quarter of the text, from 1 MiB to 8 MiB; a text of less
// than two pieces is read whole.
inline constexpr int64_t kSmallestStatementPiece = int64_t{1} << 20;
inline constexpr int64_t kLargestStatementPiece = int64_t{8} << 20;

// The read of freeFormRead, in pieces: true when done (the position moved on
// as the usual read moves it), false when it gave up or does not apply.
// pieceBytes 0 chooses as above (tests give their own), twoHalvesFromBytes
// as takePlainRealsInHalves takes it (tests lower it).
bool freeFormReadInPieces(int32_t channel, std::initializer_list<ReadItem> list, int64_t pieceBytes = 0,
                          int64_t twoHalvesFromBytes = kTwoHalvesFromBytes);

}  // namespace vardo
