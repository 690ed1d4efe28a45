/*
 * Turns the drawing calls of a report's event handlers into page items at absolute positions.
 * Execute drives the run: StartPage opens an empty page and raises the header event, the handlers
 * print, and NewPage or the end of the run passes the page to the snapshot through FinishPage.
 * Text goes from Print through PrintSegment and AddText to Record, placed by a cursor, the section
 * edges and the current tab cell. Abort only sets a flag; CheckAbort turns it into an exception
 * that unwinds the handlers back to Execute.
 */
#include "platform/report/page_writer.h"

#include <QBuffer>
#include <QByteArray>
#include <algorithm>
#include <cmath>

#include "platform/report/report_errors.h"
#include "platform/report/text_fitting.h"
#include "platform/rtl/exceptions.h"

namespace report {

namespace {

constexpr double LetterShortSide = 8.5;
constexpr double LetterLongSide = 11;

// Tolerance for positions that land exactly on a section edge after a sum of
// line heights.
constexpr double Epsilon = 1e-9;

// Thrown at the next check after Abort; Execute ends the run quietly.
class EReportAborted : public rtl::EAbort {
public:
    EReportAborted() : rtl::EAbort("The report was aborted") {}
};

std::string StatusText(const std::string& format, int page) {
    std::string text = format;
    const std::string number = std::to_string(page);
    // The search goes on after the inserted number; "Printing page %p" with page 12 gives
    // "Printing page 12".
    for (size_t at = text.find("%p"); at != std::string::npos; at = text.find("%p", at + number.size()))
        text.replace(at, 2, number);
    return text;
}

}  // namespace

// A thin line of 2 becomes 0.01 inch and a thick one of 5 becomes 0.025 inch.
double BoxLinePenWidth(int lineWidth) {
    return lineWidth <= 0 ? 0 : lineWidth / 200.0;
}

TPageWriter::TPageWriter(TSnapshotStream& output) : output_(output) {
    // With half inch margins on upright Letter the right edge is 8.0 and the bottom 10.5. Home
    // reads the section edges, so they are set first.
    sectionLeft_ = leftMargin_;
    sectionTop_ = topMargin_;
    sectionRight_ = PageWidth() - rightMargin_;
    sectionBottom_ = PageHeight() - bottomMargin_;
    Home();
}

TRunResult TPageWriter::Execute() {
    // snapshot_ stays filled after a run and so marks the writer as used.
    if (snapshot_) throw ESnapshotError("A page writer runs its report once");
    snapshot_.emplace(output_);
    TRunResult result;
    try {
        // Orientation and margins set here already hold for the first page; anything drawn here is
        // not kept, as StartPage replaces page_.
        if (OnBeforePrint) OnBeforePrint(*this);
        StartPage();
        if (OnPrint) OnPrint(*this);
        FinishPage();
    } catch (const EReportAborted&) {
        // The page in progress has not reached FinishPage and is dropped; Finish below still
        // closes the snapshot with the earlier pages.
        result.Aborted = true;
    }
    snapshot_->Finish();
    result.Pages = snapshot_->PageCount();
    return result;
}

void TPageWriter::StartPage() {
    ++pageNumber_;
    // The size is fixed here, so a later change of orientation leaves the recorded size of the
    // page in progress as it is.
    page_ = TReportPage{.Width = PageWidth(), .Height = PageHeight()};
    Home();
    if (OnStatus) OnStatus(StatusText(StatusFormat, pageNumber_));
    if (OnPrintHeader) OnPrintHeader(*this);
}

void TPageWriter::FinishPage() {
    snapshot_->AddPage(page_);
}

void TPageWriter::CheckAbort() const {
    if (abortRequested_) throw EReportAborted();
}

void TPageWriter::SetOrientation(TOrientation orientation) {
    orientation_ = orientation;
    // Only the right and bottom edges depend on the paper's size. Values given to SetSectionRight
    // or SetSectionBottom before this call are overwritten.
    sectionRight_ = PageWidth() - rightMargin_;
    sectionBottom_ = PageHeight() - bottomMargin_;
}

double TPageWriter::PageWidth() const {
    return orientation_ == TOrientation::Portrait ? LetterShortSide : LetterLongSide;
}

double TPageWriter::PageHeight() const {
    return orientation_ == TOrientation::Portrait ? LetterLongSide : LetterShortSide;
}

void TPageWriter::SetMargins(double left, double top, double right, double bottom) {
    SetLeftMargin(left);
    // Unlike SetSectionTop this leaves the cursor alone; Home or SetTopOfPage takes it to the new
    // edge.
    topMargin_ = sectionTop_ = top;
    SetRightMargin(right);
    bottomMargin_ = bottom;
    sectionBottom_ = PageHeight() - bottom;
}

void TPageWriter::SetLeftMargin(double inches) {
    leftMargin_ = sectionLeft_ = inches;
}

void TPageWriter::SetRightMargin(double inches) {
    rightMargin_ = inches;
    sectionRight_ = PageWidth() - inches;
}

void TPageWriter::SetSectionTop(double inches) {
    sectionTop_ = inches;
    // Keeps the body from starting inside a header band: a top of 1.2 moves a cursor at 0.5 to
    // 1.2, while one at 2.0 stays.
    if (y_ < inches) y_ = inches;
}

void TPageWriter::SetSectionBottom(double inches) {
    sectionBottom_ = inches;
}
void TPageWriter::SetSectionLeft(double inches) {
    sectionLeft_ = inches;
}
void TPageWriter::SetSectionRight(double inches) {
    sectionRight_ = inches;
}

void TPageWriter::Home() {
    y_ = sectionTop_;
    x_ = sectionLeft_;
    nextTab_ = 0;
    cell_.reset();
}

void TPageWriter::PrintHeader(const std::string& text, TJustify justify) {
    PrintSectionLine(text, justify, sectionTop_);
}

void TPageWriter::PrintFooter(const std::string& text, TJustify justify) {
    PrintSectionLine(text, justify, sectionBottom_ - LineHeight());
}

void TPageWriter::PrintSectionLine(const std::string& text, TJustify justify, double y) {
    CheckAbort();
    const double width = TextWidth(text);
    double x = sectionLeft_;
    if (justify == TJustify::Center) x = (sectionLeft_ + sectionRight_ - width) / 2;
    if (justify == TJustify::Right) x = sectionRight_ - width;
    AddText(text, x, y);
}

void TPageWriter::SetFont(const std::string& name, double points) {
    fontName_ = name;
    fontSize_ = points;
    fontStyle_ = 0;
    fontColor_ = clBlack;
}

void TPageWriter::SetStyle(uint8_t style, bool on) {
    fontStyle_ = on ? (fontStyle_ | style) : (fontStyle_ & ~style);
}

void TPageWriter::ClearTabs() {
    tabs_.clear();
    nextTab_ = 0;
    cell_.reset();
}

void TPageWriter::SetTab(const TTabStop& stop) {
    tabs_.push_back(stop);
}

void TPageWriter::NextTab() {
    if (nextTab_ < tabs_.size()) {
        const TTabStop& stop = tabs_[nextTab_];
        NextTab(stop.Lines, stop.Shade);
    } else {
        NextTab({}, 0);
    }
}

void TPageWriter::NextTab(const TBoxLines& lines, int shade) {
    if (nextTab_ >= tabs_.size()) {
        cell_.reset();
        return;
    }
    EnterCell(tabs_[nextTab_++], lines, shade);
}

void TPageWriter::EnterCell(const TTabStop& stop, const TBoxLines& lines, int shade) {
    const double left = stop.Position;
    const double right = stop.Position + stop.Width;
    // The cell is as high as one line of the font set now; a font chosen after the tab does not
    // change it.
    const double bottom = y_ + LineHeight();
    if (shade > 0) Record(TShadeItem{left, y_, right, bottom, static_cast<uint8_t>(std::min(shade, 100))});
    if (lines.Left > 0 || lines.Right > 0 || lines.Top > 0 || lines.Bottom > 0)
        Record(TBoxItem{left, y_, right, bottom, BoxLinePenWidth(lines.Left), BoxLinePenWidth(lines.Top),
                        BoxLinePenWidth(lines.Right), BoxLinePenWidth(lines.Bottom)});
    cell_ = TCell{left, right, stop.Margin / 100.0, stop.Justify};
    x_ = left + cell_->Margin;
}

void TPageWriter::PushTabs() {
    pushedTabs_.push_back(tabs_);
}

void TPageWriter::PopTabs() {
    if (pushedTabs_.empty()) return;
    tabs_ = std::move(pushedTabs_.back());
    pushedTabs_.pop_back();
    nextTab_ = 0;
    cell_.reset();
}

void TPageWriter::Print(const std::string& text) {
    CheckAbort();
    size_t start = 0;
    // Each tab ends a segment: "a", a tab and "b" prints a, enters the next cell and prints b
    // there. An empty segment prints nothing but NextTab still runs, so a skipped cell gets its
    // shade and lines.
    for (size_t tab = text.find('\t'); tab != std::string::npos; tab = text.find('\t', start)) {
        PrintSegment(text.substr(start, tab - start));
        NextTab();
        start = tab + 1;
    }
    PrintSegment(text.substr(start));
}

void TPageWriter::PrintSegment(const std::string& text) {
    if (text.empty()) return;
    const double width = TextWidth(text);
    if (!cell_) {
        AddText(text, x_, y_);
        x_ += width;
        return;
    }
    // Only left-justified text moves the cursor. With a right edge of 3.0, a margin of 0.05 and
    // text 0.75 wide, right-justified text starts at 2.2; centred text ignores the margin.
    switch (tabJustify_.value_or(cell_->Justify)) {
        case TJustify::Left:
            AddText(text, x_, y_);
            x_ += width;
            break;
        case TJustify::Center:
            AddText(text, (cell_->Left + cell_->Right - width) / 2, y_);
            break;
        case TJustify::Right:
            AddText(text, cell_->Right - cell_->Margin - width, y_);
            break;
    }
}

void TPageWriter::PrintLn(const std::string& text) {
    Print(text);
    NewLine();
}

void TPageWriter::PrintAt(const std::string& text, double x, TJustify justify) {
    CheckAbort();
    const double width = TextWidth(text);
    if (justify == TJustify::Center) x -= width / 2;
    if (justify == TJustify::Right) x -= width;
    cell_.reset();
    AddText(text, x, y_);
    x_ = x + width;
}

void TPageWriter::AddText(const std::string& text, double x, double y) {
    if (text.empty()) return;
    Record(TTextRun{x, y, fontName_, fontSize_, fontStyle_, ResolveColor(fontColor_), text});
}

void TPageWriter::NewLine() {
    // The step is the height of the font in force now, not of the tallest text on the line.
    y_ += LineHeight();
    x_ = sectionLeft_;
    nextTab_ = 0;
    cell_.reset();
}

int TPageWriter::LinesLeft() const {
    // A quotient of 2.9999999999 left by rounding still counts as 3 lines; a cursor below the
    // section gives 0.
    const double lines = std::floor((sectionBottom_ - y_) / LineHeight() + Epsilon);
    return lines > 0 ? static_cast<int>(lines) : 0;
}

void TPageWriter::NewPage() {
    CheckAbort();
    FinishPage();
    StartPage();
}

void TPageWriter::SetColumns(int count, double spacing) {
    columns_ = std::max(count, 0);
    columnSpacing_ = spacing;
}

double TPageWriter::ColumnWidth() const {
    const double section = sectionRight_ - sectionLeft_;
    if (columns_ <= 1) return section;
    // A 7.5 inch section with 2 columns spaced 0.5 apart gives columns 3.5 wide; ColumnLeft(1) is
    // then 4.0 to the right of the section's left edge.
    return (section - (columns_ - 1) * columnSpacing_) / columns_;
}

double TPageWriter::ColumnLeft(int column) const {
    return sectionLeft_ + column * (ColumnWidth() + columnSpacing_);
}

std::string TPageWriter::WrapLine(std::string& remaining) {
    // The width is measured in the current font, so the font the line will be printed in must be
    // set before wrapping.
    return TakeWrappedLine(remaining, ColumnWidth(),
                           [this](std::string_view text) { return TextWidth(text); });
}

double TPageWriter::TextWidth(std::string_view text) {
    return measure_.Width(fontName_, fontSize_, fontStyle_, text);
}

std::string TPageWriter::TruncateToWidth(const std::string& text, double width) {
    return report::TruncateToWidth(text, width, [this](std::string_view part) { return TextWidth(part); });
}

void TPageWriter::Line(double x1, double y1, double x2, double y2, double width, TColor color) {
    CheckAbort();
    Record(TLineItem{x1, y1, x2, y2, width, ResolveColor(color)});
}

void TPageWriter::PrintImage(double left, double top, double right, double bottom, const QImage& image) {
    CheckAbort();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The item holds PNG bytes, so the image is encoded in memory first; a null image cannot be
    // encoded and throws here.
    if (!image.save(&buffer, "PNG")) throw ESnapshotError("An image of the report cannot be recorded");
    Record(TImageItem{left, top, right, bottom, std::vector<uint8_t>(png.begin(), png.end())});
}

void TPageWriter::Record(TPageItem item) {
    page_.Items.push_back(std::move(item));
}

}  // namespace report
