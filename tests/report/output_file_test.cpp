// Every output kind on a disk that takes only part of the file (a file size
// limit, as a full disk or quota gives): the failure is reported, and the
// file the report was to replace stays as it was until a whole one takes
// its place.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/report/html_renderer.h"
#include "platform/report/pdf_renderer.h"
#include "platform/report/report_errors.h"
#include "platform/report/rtf_renderer.h"
#include "platform/report/snapshot_stream.h"
#include "platform/report/text_renderer.h"
#include "report/support/sample_report.h"
#include "support/temp_folder.h"

namespace {

using namespace report;

// Files of this process cannot grow past Bytes while it lasts; a write past
// it fails (EFBIG) instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &previous_), 0);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousSignal_)(int) = nullptr;
};

struct OutputKind {
    const char* Name;
    std::function<void(const TSnapshotReader&, const std::string&)> Render;
};

const std::vector<OutputKind>& EveryKind() {
    static const std::vector<OutputKind> kinds = {
        {"PDF", [](const TSnapshotReader& pages, const std::string& path) { RenderPdf(pages, path, {}); }},
        {"HTML", [](const TSnapshotReader& pages, const std::string& path) { RenderHtml(pages, path); }},
        {"RTF", RenderRtf},
        {"text", RenderText},
    };
    return kinds;
}

TEST(OutputFile, AFileTheDiskCannotHoldIsReportedAndLeavesTheOldFileWholeAndAWrittenOneReplacesIt) {
    TMemorySnapshotStream snapshot;
    reporttest::RecordSampleReport(snapshot);
    for (const OutputKind& kind : EveryKind()) {
        ostest::TempFolder folder;
        const std::string path = folder / "report.out";
        ostest::WriteText(path, "the report of last week");
        bool reported = false;
        {
            FileSizeLimit limit(64);
            try {
                kind.Render(TSnapshotReader(snapshot), path);
            } catch (const EReportOutputError& error) {
                reported = true;
                EXPECT_EQ(std::string(error.what()),
                          "Cannot write the " + std::string(kind.Name) + " file " + path);
            }
        }
        EXPECT_TRUE(reported) << kind.Name;
        EXPECT_EQ(ostest::ReadText(path), "the report of last week") << kind.Name;
        // Nothing of the failed attempt is left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1) << kind.Name;

        kind.Render(TSnapshotReader(snapshot), path);
        EXPECT_GT(std::filesystem::file_size(path), 64u) << kind.Name;
        EXPECT_NE(ostest::ReadText(path).rfind("the report of last week", 0), 0u) << kind.Name;
    }
}

}  // namespace
