#pragma once
// Reads the text of a table import in pieces of 64 KB and hands it out in
// runs of whole lines, so that the tokenizer never meets a line cut short by
// the end of a piece.
//
// Invariants:
// - the buffer holds the start of the line that the last run did not reach
//   (the bytes after its last line feed), then the pieces read since; it
//   grows to take a line longer than a piece, so nothing is ever written
//   beyond it;
// - a line is never longer than kMaxLineLength: a longer one stops the
//   reading before the buffer grows past that;
// - the file's size is taken once, at the start: the reading ends there, and
//   the progress is counted against it.
#include <cstdint>
#include <string>
#include <string_view>

namespace zeltra {

class TEngineFile;

class TImportTextReader {
public:
    static constexpr std::size_t kPieceSize = 65536;
    // Far above the longest line an export writes (1,024 columns of 512
    // characters, every one a doubled quote).
    static constexpr std::size_t kMaxLineLength = 16 * 1024 * 1024;

    explicit TImportTextReader(TEngineFile& file);

    struct TLines {
        // Whole lines, each ended by its line feed; the last run holds all that is left.
        std::string_view Text;
        bool Last = false;
        // The next line is longer than kMaxLineLength; nothing else is set.
        bool LineTooLong = false;
    };
    // The text handed out before is dropped first.
    TLines Next();

    int64_t BytesRead() const { return bytesRead_; }
    int64_t FileSize() const { return fileSize_; }

private:
    void ReadPiece();

    TEngineFile& file_;
    int64_t fileSize_ = 0;
    int64_t bytesRead_ = 0;
    bool atEnd_ = false;
    std::string buffer_;
    std::size_t handedOut_ = 0;
};

}  // namespace zeltra
