// Every output kind on a disk that takes only part of the file (a file size
// limit, as a full disk or quota gives): the failure is reported, and the
// file the report was to replace stays as it was until a whole one takes
// its place. A named pipe stays a pipe: its reader gets the report, and
// without a reader the save is refused instead of waiting for one. A
// symbolic link stays a link to the file it names, which gets the report.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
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

// The report's bytes as a plain file of that kind holds them.
std::string RenderedText(const OutputKind& kind, const TSnapshotReader& pages) {
    ostest::TempFolder folder;
    kind.Render(pages, folder / "plain.out");
    return ostest::ReadText(folder / "plain.out");
}

// A PDF carries the time it was made and an identity of its own, both of a
// fixed length: two renderings of one report agree in size and start.
::testing::AssertionResult SameReport(const std::string& written, const std::string& expected) {
    if (written.size() == expected.size() && written.substr(0, 64) == expected.substr(0, 64))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << written.size() << " bytes written, " << expected.size() << " expected";
}

// Reads a named pipe on a thread of its own until every writer has gone.
// The test holds a writer of its own from the start, so the pipe has a
// reader when the report opens it, and the reader ends once the test lets
// go of its writer, whether or not the report wrote anything.
class PipeReader {
public:
    explicit PipeReader(const std::string& path)
        : readEnd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
          ownWriter_(open(path.c_str(), O_WRONLY | O_CLOEXEC)) {
        EXPECT_GE(readEnd_, 0);
        EXPECT_GE(ownWriter_, 0);
        fcntl(readEnd_, F_SETFL, fcntl(readEnd_, F_GETFL) & ~O_NONBLOCK);
        thread_ = std::thread([this] {
            char buffer[4096];
            for (ssize_t got; (got = read(readEnd_, buffer, sizeof buffer)) != 0;)
                if (got > 0) received_.append(buffer, static_cast<size_t>(got));
        });
    }
    ~PipeReader() { Finish(); }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    // What the other writers wrote, once they have closed the pipe.
    const std::string& Received() {
        Finish();
        return received_;
    }

private:
    void Finish() {
        if (ownWriter_ >= 0) close(ownWriter_);
        ownWriter_ = -1;
        if (thread_.joinable()) thread_.join();
        if (readEnd_ >= 0) close(readEnd_);
        readEnd_ = -1;
    }

    int readEnd_;
    int ownWriter_;
    std::string received_;
    std::thread thread_;
};

bool IsPipe(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

TEST(OutputFile, APipeGetsTheReportInPlaceAndOneWithoutAReaderIsRefusedNotReplaced) {
    TMemorySnapshotStream snapshot;
    reporttest::RecordSampleReport(snapshot);
    for (const OutputKind& kind : EveryKind()) {
        const TSnapshotReader pages(snapshot);
        const std::string expected = RenderedText(kind, pages);
        ostest::TempFolder folder;
        const std::string path = folder / "report.pipe";
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        {
            PipeReader reader(path);
            kind.Render(pages, path);
            EXPECT_TRUE(SameReport(reader.Received(), expected)) << kind.Name;
        }
        EXPECT_TRUE(IsPipe(path)) << kind.Name;

        // Nothing reads the pipe: the save ends at once with the pipe named.
        try {
            kind.Render(pages, path);
            ADD_FAILURE() << kind.Name << " written to a pipe nobody reads";
        } catch (const EReportOutputError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Cannot write the " + std::string(kind.Name) + " file " + path);
        }
        EXPECT_TRUE(IsPipe(path)) << kind.Name;
    }
}

TEST(OutputFile, ASymbolicLinkStaysALinkAndTheFileItNamesGetsTheReport) {
    TMemorySnapshotStream snapshot;
    reporttest::RecordSampleReport(snapshot);
    for (const OutputKind& kind : EveryKind()) {
        const TSnapshotReader pages(snapshot);
        ostest::TempFolder folder;
        const std::string named = folder / "kept.out";
        const std::string link = folder / "link.out";
        ostest::WriteText(named, "the report of last week");
        std::filesystem::create_symlink(named, link);
        kind.Render(pages, link);
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << kind.Name;
        EXPECT_TRUE(SameReport(ostest::ReadText(named), RenderedText(kind, pages))) << kind.Name;
    }
}

}  // namespace
