#include "platform/report/pdf_renderer.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include "platform/report/output_file.h"
#include "platform/report/page_layout.h"
#include "platform/report/page_painter.h"
#include "platform/report/report_errors.h"

namespace report {

namespace {

[[noreturn]] void CannotWrite(const std::string& path) {
    throw EReportOutputError("Cannot write the PDF file " + path);
}

}  // namespace

void RenderPdf(const TSnapshotReader& snapshot, const std::string& path, const TPdfSettings& settings) {
    // The PDF writer does not tell a failed write of its file: it writes to
    // memory, and the file is written where every byte is checked.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    writer.setResolution(settings.Resolution);
    writer.setTitle(QString::fromStdString(settings.Title));
    writer.setCreator(QString::fromStdString(settings.Creator));
    // A page is read before the painter starts, so the first page has its
    // own layout; an empty report still gives one blank Letter page.
    TReportPage page =
        snapshot.PageCount() > 0 ? snapshot.ReadPage(0) : TReportPage{.Width = 8.5, .Height = 11};
    writer.setPageLayout(PageLayoutOf(page));
    QPainter painter;
    if (!painter.begin(&writer)) CannotWrite(path);
    for (uint32_t i = 0; i < snapshot.PageCount(); ++i) {
        if (i > 0) {
            page = snapshot.ReadPage(i);
            writer.setPageLayout(PageLayoutOf(page));
            if (!writer.newPage()) CannotWrite(path);
        }
        PaintPage(painter, page, settings.Resolution);
    }
    if (!painter.end()) CannotWrite(path);
    const QByteArray& bytes = pdf.data();
    WriteOutputFile(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), "PDF");
}

}  // namespace report
