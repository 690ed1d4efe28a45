#include "engine/cursor/transfer/import_text_reader.h"

#include "engine/foundation/files/engine_file.h"

namespace zeltra {

TImportTextReader::TImportTextReader(TEngineFile& file) : file_(file), fileSize_(file.GetSize()) {
    atEnd_ = fileSize_ == 0;
}

TImportTextReader::TLines TImportTextReader::Next() {
    buffer_.erase(0, handedOut_);
    handedOut_ = 0;
    // The start of a line carried over holds no line feed.
    std::size_t searchFrom = buffer_.size();
    while (!atEnd_) {
        ReadPiece();
        // Only the line carried over can be long: the others lie wholly in the new piece.
        const std::size_t firstLineFeed = buffer_.find('\n', searchFrom);
        if ((firstLineFeed == std::string::npos ? buffer_.size() : firstLineFeed) > kMaxLineLength)
            return {.LineTooLong = true};
        if (firstLineFeed != std::string::npos) {
            handedOut_ = buffer_.rfind('\n') + 1;
            return {.Text = std::string_view(buffer_).substr(0, handedOut_)};
        }
        searchFrom = buffer_.size();
    }
    handedOut_ = buffer_.size();
    return {.Text = buffer_, .Last = true};
}

void TImportTextReader::ReadPiece() {
    const std::size_t kept = buffer_.size();
    const auto wanted = static_cast<int32_t>(std::min<int64_t>(kPieceSize, fileSize_ - bytesRead_));
    buffer_.resize(kept + static_cast<std::size_t>(wanted));
    const int32_t read = file_.ReadBuffer(buffer_.data() + kept, wanted, true);
    buffer_.resize(kept + static_cast<std::size_t>(read));
    bytesRead_ += read;
    // A file that shrank meanwhile ends where its bytes end.
    atEnd_ = read == 0 || bytesRead_ >= fileSize_;
}

}  // namespace zeltra
