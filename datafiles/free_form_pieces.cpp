#include "datafiles/free_form_pieces.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "datafiles/channel.h"
#include "platform/large_memory.h"
#include "textio/free_form_halves.h"

namespace vardo {
namespace {

// The buffer and the part of the file it holds: held bytes from the file's
// unread text at `at`; the complete lines among them end at linesEnd.
struct Piece {
  platform::LargeArray<char> buffer;
  int64_t size = 0;
  int64_t at = 0;        // of buffer[0], in bytes past the channel's position
  int64_t held = 0;
  int64_t linesEnd = 0;
  bool last = false;     // the file's unread text ends with it
};

// The piece's complete lines: up to its last line end, or all of the last
// piece. False when a line does not fit in a piece.
bool findLines(Piece& piece) {
  if (piece.last) {
    piece.linesEnd = piece.held;
    return true;
  }
  for (int64_t i = piece.held; i > 0; --i) {
    if (piece.buffer[i - 1] == '\n') {
      piece.linesEnd = i;
      return true;
    }
  }
  return false;
}

// The piece after `from` into `to`: the line cut at from's end carried to
// the front, the rest read after it.
bool readNextPiece(int32_t channel, const Piece& from, Piece& to, int64_t unread) {
  const int64_t carried = from.held - from.linesEnd;
  std::memcpy(to.buffer.get(), from.buffer.get() + from.linesEnd, static_cast<size_t>(carried));
  to.at = from.at + from.linesEnd;
  const int64_t readFrom = to.at + carried;
  const size_t got = readTextPiece(channel, readFrom, to.buffer.get() + carried,
                                   static_cast<size_t>(to.size - carried));
  to.held = carried + static_cast<int64_t>(got);
  to.last = readFrom + static_cast<int64_t>(got) >= unread;
  return findLines(to);
}

// The values before the last item, read as usual from the first piece's
// complete lines; false where the read did not go as it goes on the whole
// text (a failure, a slash, a repeat form still owing values).
bool readLeadingItems(TokenScanner& scanner, std::initializer_list<ReadItem> list) {
  const ReadItem* last = list.end() - 1;
  for (const ReadItem* item = list.begin(); item != last; ++item) {
    for (int64_t i = 0; i < item->count; ++i) {
      ReadStatus status;
      if (item->kind == ReadItem::Kind::int32) {
        status = takeValue(scanner, static_cast<int32_t*>(item->data)[i * item->stride]);
      } else {
        status = takeValue(scanner, static_cast<float*>(item->data)[i * item->stride]);
      }
      if (status != ReadStatus::ok || scanner.slashSeen) return false;
    }
  }
  return scanner.repeatLeft == 0;
}

// Bytes from the buffer's start to the end of the line that holds p, line
// end included (the usual read discards the rest of its last line).
int64_t throughLineEnd(const Piece& piece, const char* p) {
  const char* begin = piece.buffer.get();
  const void* lineEnd = std::memchr(p, '\n', static_cast<size_t>(begin + piece.held - p));
  return lineEnd != nullptr ? static_cast<const char*>(lineEnd) + 1 - begin : piece.held;
}

}  // namespace

bool freeFormReadInPieces(int32_t channel, std::initializer_list<ReadItem> list, int64_t pieceBytes,
                          int64_t twoHalvesFromBytes) {
  if (list.size() == 0) return false;
  const ReadItem& reals = *(list.end() - 1);
  if (reals.kind != ReadItem::Kind::real32 || reals.stride != 1 || reals.count < 1) return false;
  const int64_t unread = unreadTextInPieces(channel);
  if (pieceBytes == 0) pieceBytes = std::clamp(unread / 4, kSmallestStatementPiece, kLargestStatementPiece);
  if (unread < 2 * pieceBytes) return false;

  // Two buffers: the next piece is read into one while the other's values
  // are taken.
  Piece pieces[2];
  for (Piece& piece : pieces) {
    piece.size = pieceBytes;
    piece.buffer = platform::allocateLargeArray<char>(static_cast<size_t>(pieceBytes));
    if (!piece.buffer) return false;
  }
  Piece* piece = &pieces[0];
  Piece* next = &pieces[1];
  piece->held = static_cast<int64_t>(readTextPiece(channel, 0, piece->buffer.get(), static_cast<size_t>(pieceBytes)));
  piece->last = piece->held >= unread;
  if (!findLines(*piece)) return false;

  TokenScanner scanner;
  if (!startScan(scanner, std::string_view(piece->buffer.get(), static_cast<size_t>(piece->linesEnd)))) return false;
  if (!readLeadingItems(scanner, list)) return false;

  float* out = static_cast<float*>(reals.data);
  int64_t taken = 0;
  HalvesBuffer secondHalf;  // kept from piece to piece
  const char* from = scanner.cursor;
  for (;;) {
    bool nextRead = false;
    bool nextHasLines = false;
    auto readNext = [&] {
      if (piece->last) return;
      nextHasLines = readNextPiece(channel, *piece, *next, unread);
      nextRead = true;
    };
    const char* linesEnd = piece->buffer.get() + piece->linesEnd;
    const PlainRun run =
        takePlainRealsInHalves(from, linesEnd, linesEnd, out + taken, reals.count - taken, twoHalvesFromBytes, readNext,
                               &secondHalf);
    taken += run.values;
    if (taken == reals.count) {
      advanceText(channel, static_cast<size_t>(piece->at + throughLineEnd(*piece, run.resume)));
      return true;
    }
    if (!run.reachedEnd || !nextRead || !nextHasLines) return false;
    std::swap(piece, next);
    from = piece->buffer.get();
  }
}

}  // namespace vardo
