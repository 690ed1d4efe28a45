/*
 * Turns each snapshot page into a complete HTML document. RenderHtml reads a page, PageAsHtml
 * builds its text in memory through the layer writers, and the result goes to the output file in
 * one call. Items are scanned once per kind, so what covers what depends first on the kind and
 * only then on the order of the items. No state passes from one page to the next.
 */
#include "platform/report/html_renderer.h"

#include <QByteArray>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "platform/report/markup_escape.h"
#include "platform/report/output_file.h"
#include "platform/report/report_fonts.h"

namespace report {

namespace {

// Inches with enough digits for a hundredth of a point and no exponent.
std::string Inches(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

// The lowest byte is red, so 0x0000FF gives "#ff0000". The buffer holds exactly the seven
// characters and the terminator.
std::string CssColor(uint32_t bgr) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    return text;
}

void SvgLine(std::ostream& out, const TLineItem& line) {
    // A line without width draws nothing, which also drops the sides of a box that have none.
    if (line.Width <= 0) return;
    out << "<line x1=\"" << Inches(line.X1) << "\" y1=\"" << Inches(line.Y1) << "\" x2=\"" << Inches(line.X2)
        << "\" y2=\"" << Inches(line.Y2) << "\" stroke=\"" << CssColor(line.Color) << "\" stroke-width=\""
        << Inches(line.Width) << "\" stroke-linecap=\"square\"/>\n";
}

// Shades first, then lines and frames, as the page painter does.
void WriteDrawingLayer(std::ostream& out, const TReportPage& page) {
    // The viewBox repeats the page size in inches, so one SVG unit is one inch and item
    // coordinates and line widths need no conversion.
    out << "<svg style=\"position:absolute;left:0;top:0\" width=\"" << Inches(page.Width) << "in\" height=\""
        << Inches(page.Height) << "in\" viewBox=\"0 0 " << Inches(page.Width) << ' ' << Inches(page.Height)
        << "\">\n";
    for (const auto& item : page.Items)
        if (const auto* shade = std::get_if<TShadeItem>(&item)) {
            const int level = GreyOf(*shade);
            out << "<rect x=\"" << Inches(shade->Left) << "\" y=\"" << Inches(shade->Top) << "\" width=\""
                << Inches(shade->Right - shade->Left) << "\" height=\"" << Inches(shade->Bottom - shade->Top)
                << "\" fill=\"" << CssColor(static_cast<uint32_t>(level * 0x010101)) << "\"/>\n";
        }
    for (const auto& item : page.Items) {
        if (const auto* line = std::get_if<TLineItem>(&item))
            SvgLine(out, *line);
        else if (const auto* box = std::get_if<TBoxItem>(&item))
            for (const TLineItem& side : SidesOf(*box)) SvgLine(out, side);
    }
    out << "</svg>\n";
}

void WriteImage(std::ostream& out, const TImageItem& image) {
    // The data URI needs base64 text, so the image bytes are handed to a QByteArray for encoding
    // and the page needs no separate image file.
    const QByteArray png(reinterpret_cast<const char*>(image.Png.data()),
                         static_cast<qsizetype>(image.Png.size()));
    out << "<img style=\"position:absolute;left:" << Inches(image.Left) << "in;top:" << Inches(image.Top)
        << "in;width:" << Inches(image.Right - image.Left) << "in;height:" << Inches(image.Bottom - image.Top)
        << "in\" alt=\"\" src=\"data:image/png;base64," << png.toBase64().toStdString() << "\">\n";
}

void WriteText(std::ostream& out, const TTextRun& run) {
    // The style attribute is itself in double quotes, so the quotes around font names are written
    // as entities. The resolved family comes first and the name from the report second, as the
    // browser's fallback. white-space:pre keeps runs of spaces that HTML would otherwise collapse.
    out << "<div style=\"position:absolute;white-space:pre;left:" << Inches(run.X)
        << "in;top:" << Inches(run.Y) << "in;line-height:" << Inches(LineHeightOf(run.FontSize))
        << "in;font-family:&quot;" << EscapeHtml(ResolveFontFamily(run.FontName).toStdString())
        << "&quot;,&quot;" << EscapeHtml(run.FontName) << "&quot;;font-size:" << Inches(run.FontSize)
        << "pt;color:" << CssColor(run.Color);
    if (run.Style & fsBold) out << ";font-weight:bold";
    if (run.Style & fsItalic) out << ";font-style:italic";
    // Both decorations must share one property, since a second text-decoration would replace the
    // first.
    if (run.Style & (fsUnderline | fsStrikeOut))
        out << ";text-decoration:" << ((run.Style & fsUnderline) ? "underline " : "")
            << ((run.Style & fsStrikeOut) ? "line-through" : "");
    out << "\">" << EscapeHtml(run.Text) << "</div>\n";
}

std::string PageAsHtml(const TReportPage& page, uint32_t pageNumber) {
    std::ostringstream out;
    out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Page " << pageNumber
        << "</title>\n</head>\n<body style=\"margin:0\">\n<div style=\"position:relative;width:"
        << Inches(page.Width) << "in;height:" << Inches(page.Height) << "in;overflow:hidden\">\n";
    // Positioned blocks without a z-index paint in document order, so the drawing layer lies under
    // the images and the texts lie on top. Moving these steps changes what is visible.
    WriteDrawingLayer(out, page);
    for (const auto& item : page.Items)
        if (const auto* image = std::get_if<TImageItem>(&item)) WriteImage(out, *image);
    for (const auto& item : page.Items)
        if (const auto* run = std::get_if<TTextRun>(&item)) WriteText(out, *run);
    out << "</div>\n</body>\n</html>\n";
    return out.str();
}

}  // namespace

std::string HtmlPageFileName(const std::string& path, uint32_t pageNumber) {
    if (pageNumber <= 1) return path;
    const std::filesystem::path file(path);
    std::filesystem::path name = file;
    // Only the last path component changes: "out/name.html" with page 2 becomes "out/name_2.html",
    // and a name without an extension just gains "_2".
    name.replace_filename(file.stem().string() + "_" + std::to_string(pageNumber) +
                          file.extension().string());
    return name.string();
}

std::vector<std::string> RenderHtml(const TSnapshotReader& snapshot, const std::string& path) {
    std::vector<std::string> files;
    for (uint32_t i = 0; i < snapshot.PageCount(); ++i) {
        // ReadPage counts from 0, while file names and titles count from 1.
        const std::string name = HtmlPageFileName(path, i + 1);
        WriteOutputFile(name, PageAsHtml(snapshot.ReadPage(i), i + 1), "HTML");
        files.push_back(name);
    }
    return files;
}

}  // namespace report
