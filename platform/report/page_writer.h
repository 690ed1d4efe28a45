#pragma once
// The page writer the report builders draw on. A run raises the before-print
// event, then for every page the status hook and the page-header event, and
// the body event once; the body ends pages with NewPage. Each finished page
// goes to a snapshot writer, so a run leaves a complete snapshot behind.
//
// All positions and widths are inches from the paper's edge on Letter paper;
// fonts are in points. The cursor is the top of the current line; a line is
// LineHeightOf(the current font size) high, and nothing else decides where
// pages break. Writing never breaks a page by itself: builders ask LinesLeft.
#include <QImage>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/report_color.h"
#include "platform/report/report_fonts.h"
#include "platform/report/report_page.h"
#include "platform/report/snapshot_format.h"

namespace report {

enum class TOrientation { Portrait, Landscape };
enum class TJustify { Left, Center, Right };

// Line widths of a tab cell's sides as builders give them (0 none, 2 thin,
// 5 thick); BoxLinePenWidth maps them to pen widths.
struct TBoxLines {
    int Left = 0, Right = 0, Top = 0, Bottom = 0;
};
double BoxLinePenWidth(int lineWidth);

struct TTabStop {
    double Position = 0;
    double Width = 0;
    TJustify Justify = TJustify::Left;
    int Margin = 0;  // hundredths of an inch inside the cell's edges
    TBoxLines Lines;
    int Shade = 0;  // percent
};

class TPageWriter;
using TWriterEvent = std::function<void(TPageWriter&)>;

struct TRunResult {
    uint32_t Pages = 0;
    bool Aborted = false;
};

class TPageWriter {
public:
    explicit TPageWriter(TSnapshotStream& output);

    TWriterEvent OnBeforePrint;
    TWriterEvent OnPrintHeader;
    TWriterEvent OnPrint;
    // Told the status text ("%p" replaced by the page number) as each page starts.
    std::function<void(const std::string&)> OnStatus;
    std::string StatusFormat = "Printing page %p";

    // Runs the report into the snapshot and finishes it; once per writer.
    // After an abort the pages finished before it are kept.
    TRunResult Execute();
    // Asks the run to stop; checked at NewPage and at every print.
    void Abort() { abortRequested_ = true; }

    // Page settings, taking effect with the next page.
    void SetOrientation(TOrientation orientation);
    TOrientation Orientation() const { return orientation_; }
    double PageWidth() const;
    double PageHeight() const;
    // Margins also move the matching section edge.
    void SetMargins(double left, double top, double right, double bottom);
    void SetLeftMargin(double inches);
    void SetRightMargin(double inches);
    double LeftMargin() const { return leftMargin_; }
    double RightMargin() const { return rightMargin_; }

    // The printable band. A section top below the cursor moves the cursor down.
    void SetSectionTop(double inches);
    void SetSectionBottom(double inches);
    void SetSectionLeft(double inches);
    void SetSectionRight(double inches);
    double SectionTop() const { return sectionTop_; }
    double SectionBottom() const { return sectionBottom_; }
    double SectionLeft() const { return sectionLeft_; }
    double SectionRight() const { return sectionRight_; }

    void SetTopOfPage() { y_ = sectionTop_; }
    void Home();
    double XPos() const { return x_; }
    double YPos() const { return y_; }
    void SetYPos(double inches) { y_ = inches; }
    int CurrentPage() const { return pageNumber_; }

    // One line at the section top (header) or ending at the section bottom
    // (footer), justified between the section's left and right edges. The
    // cursor stays where it is.
    void PrintHeader(const std::string& text, TJustify justify);
    void PrintFooter(const std::string& text, TJustify justify);

    // Selects a face and resets bold, italic, underline, strike-out and colour.
    void SetFont(const std::string& name, double points);
    void SetBold(bool on) { SetStyle(fsBold, on); }
    void SetItalic(bool on) { SetStyle(fsItalic, on); }
    void SetUnderline(bool on) { SetStyle(fsUnderline, on); }
    void SetFontColor(TColor color) { fontColor_ = color; }
    TColor FontColor() const { return fontColor_; }
    double FontSize() const { return fontSize_; }
    double LineHeight() const { return LineHeightOf(fontSize_); }

    void ClearTabs();
    void SetTab(const TTabStop& stop);
    // Moves to the next tab stop and draws its cell's shade and lines; the
    // second form draws the given ones instead. Past the last stop there is
    // no cell and text prints at the cursor.
    void NextTab();
    void NextTab(const TBoxLines& lines, int shade);
    // Overrides the justification of every cell until reset with nullopt.
    void SetTabJustify(std::optional<TJustify> justify) { tabJustify_ = justify; }
    void PushTabs();
    // Restores the last pushed tab stops; the next tab is their first again.
    void PopTabs();

    // Prints in the current cell, or at the cursor; a tab character moves to
    // the next tab stop.
    void Print(const std::string& text);
    void PrintLn(const std::string& text);
    // Prints at x on the current line, outside any cell, and leaves the cursor
    // after the text.
    void PrintAt(const std::string& text, double x, TJustify justify);
    void NewLine();
    // Whole lines of the current height between the cursor and the section bottom.
    int LinesLeft() const;
    void NewPage();

    // Text columns across the section, for wrapped text.
    void SetColumns(int count, double spacing);
    void ClearColumns() { columns_ = 0; }
    double ColumnLeft(int column) const;
    double ColumnWidth() const;
    // The next line of text that fits the column width (the section width
    // without columns), taken off remaining.
    std::string WrapLine(std::string& remaining);

    double TextWidth(std::string_view text);
    std::string TruncateToWidth(const std::string& text, double width);

    // A line in pen width inches, and an image stretched over a rectangle.
    void Line(double x1, double y1, double x2, double y2, double width, TColor color = clBlack);
    void PrintImage(double left, double top, double right, double bottom, const QImage& image);

private:
    void StartPage();
    void FinishPage();
    void CheckAbort() const;
    void SetStyle(uint8_t style, bool on);
    void PrintSegment(const std::string& text);
    void AddText(const std::string& text, double x, double y);
    void EnterCell(const TTabStop& stop, const TBoxLines& lines, int shade);
    void PrintSectionLine(const std::string& text, TJustify justify, double y);
    void Record(TPageItem item);

    struct TCell {
        double Left, Right, Margin;
        TJustify Justify;
    };

    TSnapshotStream& output_;
    std::optional<TSnapshotWriter> snapshot_;
    TTextMeasure measure_;
    TOrientation orientation_ = TOrientation::Portrait;
    double leftMargin_ = 0.5, topMargin_ = 0.5, rightMargin_ = 0.5, bottomMargin_ = 0.5;
    double sectionLeft_ = 0, sectionTop_ = 0, sectionRight_ = 0, sectionBottom_ = 0;
    double x_ = 0, y_ = 0;
    std::string fontName_ = "Times New Roman";
    double fontSize_ = 10;
    uint8_t fontStyle_ = 0;
    TColor fontColor_ = clBlack;
    std::vector<TTabStop> tabs_;
    size_t nextTab_ = 0;
    std::optional<TCell> cell_;
    std::optional<TJustify> tabJustify_;
    std::vector<std::vector<TTabStop>> pushedTabs_;
    int columns_ = 0;
    double columnSpacing_ = 0;
    int pageNumber_ = 0;
    TReportPage page_;
    bool abortRequested_ = false;
};

}  // namespace report
