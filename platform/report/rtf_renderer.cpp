/*
 * Turns the text runs of a snapshot into RTF, built up in one string. The writer first walks all
 * pages to collect fonts and colours, because the tables stand at the head of the document and the
 * runs refer to them by index. It then writes the tables, the first page's size and the runs page
 * by page, each run measured to give its frame a width. The finished text goes to the caller or to
 * an output file.
 */
#include "platform/report/rtf_renderer.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/report/markup_escape.h"
#include "platform/report/output_file.h"
#include "platform/report/report_fonts.h"

namespace report {

namespace {

constexpr double TwipsPerInch = 1440;
// Room a frame gets beyond its text's width, so a reader whose font is a
// little wider does not wrap the run onto a second line.
constexpr double FrameSlack = 0.1;

// RTF places things in whole twips: 0.5 inch gives 720.
long Twips(double inches) {
    return std::lround(inches * TwipsPerInch);
}

// Distinct values in the order they first appear; a value's table index is
// its position (plus the table's first index).
template <typename T>
class TTable {
public:
    // Both searches are linear, which suits the few fonts and colours of a report.
    void Add(const T& value) {
        if (std::find(values_.begin(), values_.end(), value) == values_.end()) values_.push_back(value);
    }
    // A value that was not added yields the table's size, which is no valid index, so runs must be
    // collected before they are written.
    size_t IndexOf(const T& value) const {
        return static_cast<size_t>(std::find(values_.begin(), values_.end(), value) - values_.begin());
    }
    const std::vector<T>& Values() const { return values_; }

private:
    std::vector<T> values_;
};

// The size of one section. A page wider than high is also marked as landscape; its width and
// height are not swapped.
std::string PageSize(const TReportPage& page) {
    return "\\pgwsxn" + std::to_string(Twips(page.Width)) + "\\pghsxn" + std::to_string(Twips(page.Height)) +
           (page.Width > page.Height ? "\\lndscpsxn" : "");
}

class TRtfWriter {
public:
    explicit TRtfWriter(std::vector<TReportPage> pages) : pages_(std::move(pages)) {
        for (const auto& page : pages_)
            for (const auto& item : page.Items)
                if (const auto* run = std::get_if<TTextRun>(&item)) {
                    fonts_.Add(run->FontName);
                    colors_.Add(run->Color);
                }
    }

    std::string Document() {
        out_ = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n";
        WriteTables();
        // A snapshot without pages still gives a valid document, with one empty page of 8.5 x 11
        // inches, or 12240 x 15840 twips.
        const TReportPage first = pages_.empty() ? TReportPage{.Width = 8.5, .Height = 11} : pages_.front();
        out_ += "\\paperw" + std::to_string(Twips(first.Width)) + "\\paperh" +
                std::to_string(Twips(first.Height)) + "\\margl720\\margr720\\margt720\\margb720\n\\sectd" +
                PageSize(first) + "\n";
        for (size_t i = 0; i < pages_.size(); ++i) {
            if (i > 0) BreakBefore(pages_[i - 1], pages_[i]);
            for (const auto& item : pages_[i].Items)
                if (const auto* run = std::get_if<TTextRun>(&item)) WriteRun(*run);
        }
        out_ += "\\pard\\plain\\par\n}\n";
        return std::move(out_);
    }

private:
    void WriteTables() {
        out_ += "{\\fonttbl";
        for (size_t i = 0; i < fonts_.Values().size(); ++i)
            out_ += "{\\f" + std::to_string(i) + "\\fnil " + EscapeRtf(fonts_.Values()[i]) + ";}";
        // Entry 0 is the reader's automatic colour.
        out_ += "}\n{\\colortbl;";
        // The low byte is red: 0x0000FF is written as red 255, green 0, blue 0.
        for (const uint32_t color : colors_.Values())
            out_ += "\\red" + std::to_string(color & 0xFF) + "\\green" + std::to_string((color >> 8) & 0xFF) +
                    "\\blue" + std::to_string((color >> 16) & 0xFF) + ";";
        out_ += "}\n";
    }

    void BreakBefore(const TReportPage& previous, const TReportPage& next) {
        // A plain page break keeps the section's paper size, so a page of another size needs a new
        // section.
        if (previous.Width == next.Width && previous.Height == next.Height)
            out_ += "\\pard\\plain\\page\\par\n";
        else
            out_ += "\\pard\\plain\\par\\sect\\sectd" + PageSize(next) + "\n";
    }

    void WriteRun(const TTextRun& run) {
        // The slack is added to the measured width: a text 2 inches wide gets a frame of 2.1
        // inches, or 3024 twips.
        const double width = measure_.Width(run.FontName, run.FontSize, run.Style, run.Text) + FrameSlack;
        // The frame is placed from the page's edges, so the document's margins do not shift it.
        // Negative \absh and \sl values mean exact heights: at 12 points a line is 0.2 inch,
        // written as -288. \fs counts half points, so 10.5 points become 21, and \cf is one higher
        // than the table index because entry 0 is the automatic colour.
        out_ += "{\\pard\\plain\\pvpg\\phpg\\posx" + std::to_string(Twips(run.X)) + "\\posy" +
                std::to_string(Twips(run.Y)) + "\\absw" + std::to_string(Twips(width)) + "\\absh-" +
                std::to_string(Twips(LineHeightOf(run.FontSize))) + "\\sl-" +
                std::to_string(Twips(LineHeightOf(run.FontSize))) + "\\slmult0\\f" +
                std::to_string(fonts_.IndexOf(run.FontName)) + "\\fs" +
                std::to_string(std::lround(run.FontSize * 2)) + "\\cf" +
                std::to_string(colors_.IndexOf(run.Color) + 1);
        if (run.Style & fsBold) out_ += "\\b";
        if (run.Style & fsItalic) out_ += "\\i";
        if (run.Style & fsUnderline) out_ += "\\ul";
        if (run.Style & fsStrikeOut) out_ += "\\strike";
        // The space ends the last control word and is not part of the text; without it, a text
        // starting with a digit or letter would run into that word.
        out_ += " " + EscapeRtf(run.Text) + "\\par}\n";
    }

    std::vector<TReportPage> pages_;
    TTable<std::string> fonts_;
    TTable<uint32_t> colors_;
    TTextMeasure measure_;
    std::string out_;
};

}  // namespace

std::string PagesAsRtf(const TSnapshotReader& snapshot) {
    return TRtfWriter(snapshot.ReadAllPages()).Document();
}

void RenderRtf(const TSnapshotReader& snapshot, const std::string& path) {
    WriteOutputFile(path, PagesAsRtf(snapshot), "RTF");
}

}  // namespace report
