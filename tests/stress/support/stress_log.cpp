/*
 * Writes a writer's log and replays it into the rows the table should hold. The log is text with
 * one line for each step: B opens a batch and names its operations, and C, R or S with the same
 * number closes it as committed, given up or settled by the check. At most one batch is open at a
 * time, and one still open at the end of the log is handed back as being in doubt.
 */
#include "stress/support/stress_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace zeltra::stresstest {
namespace {

// The kind is written as its own character, which ParseOp casts back. A delete carries no version:
// "D12", against "U12:3" for an update.
std::string OpText(const TStressOp& op) {
    std::string text(1, static_cast<char>(op.Kind));
    text += std::to_string(op.Row.Id);
    if (op.Kind != TOpKind::Delete) text += ":" + std::to_string(op.Row.Version);
    return text;
}

TStressOp ParseOp(const std::string& token) {
    if (token.size() < 2 || (token[0] != 'A' && token[0] != 'U' && token[0] != 'D'))
        throw std::runtime_error("bad op " + token);
    TStressOp op;
    op.Kind = static_cast<TOpKind>(token[0]);
    const std::size_t colon = token.find(':');
    // In "U12:3" the colon is at 3, so two characters, "12", are the id. Without a colon, as in
    // "D12", the rest of the token is.
    op.Row.Id = std::stoi(token.substr(1, colon == std::string::npos ? std::string::npos : colon - 1));
    if (op.Kind != TOpKind::Delete) {
        if (colon == std::string::npos) throw std::runtime_error("bad op " + token);
        op.Row.Version = std::stoi(token.substr(colon + 1));
    }
    return op;
}

}  // namespace

// Operations apply in order and the last one on an id wins: A5:1 then U5:2 leaves version 2, and a
// D5 after them removes the row. Nothing checks that an updated or deleted row exists.
void ApplyOps(const std::vector<TStressOp>& ops, std::map<int32_t, int32_t>& rows) {
    for (const TStressOp& op : ops) {
        if (op.Kind == TOpKind::Delete)
            rows.erase(op.Row.Id);
        else
            rows[op.Row.Id] = op.Row.Version;
    }
}

std::string WriterLogPath(const std::string& folder, int32_t writer) {
    return folder + "/writer" + std::to_string(writer) + ".log";
}

TWriterState ReadWriterLog(const std::string& path, int32_t writer) {
    TWriterState state;
    state.NextId = FirstIdOf(writer);
    // A log that cannot be opened reads as an empty one: no rows, and NextId at the writer's first
    // id.
    std::ifstream in(path);
    std::string line;
    int32_t lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream words(line);
        std::string kind;
        int32_t batch = 0;
        // A missing or unreadable number leaves batch at 0, so a blank line fails below as a batch
        // that is not open.
        words >> kind >> batch;
        const auto fail = [&](const std::string& why) {
            throw std::runtime_error(path + ":" + std::to_string(lineNo) + ": " + why);
        };
        const bool open = !state.OpenOps.empty() || state.OpenBatch != 0;
        if (kind == "B") {
            if (open) fail("a batch begins while batch " + std::to_string(state.OpenBatch) + " is open");
            state.OpenBatch = batch;
            std::string token;
            while (words >> token) {
                state.OpenOps.push_back(ParseOp(token));
                // Ids count as used once a batch names them, even if it is given up later: after
                // "B 4 A12:1" and "R 4", NextId is at least 13 and NextBatch at least 5.
                state.NextId = std::max(state.NextId, state.OpenOps.back().Row.Id + 1);
            }
            state.NextBatch = std::max(state.NextBatch, batch + 1);
            // Skips the reset at the end of the loop, so the batch stays open for the line that
            // closes it.
            continue;
        }
        if (!open || batch != state.OpenBatch) fail("batch " + std::to_string(batch) + " is not open");
        if (kind == "C") {
            // Rows change only here and for S. A batch given up with R has its operations dropped
            // by the reset below.
            ApplyOps(state.OpenOps, state.Rows);
            state.CommittedOps += static_cast<int64_t>(state.OpenOps.size());
            ++state.CommittedBatches;
        } else if (kind == "R") {
            ++state.GivenUpBatches;
        } else if (kind == "S") {
            // A settled line gives the outcome itself, so the batch's operations are not applied
            // or counted: "12:3" sets row 12 to version 3 and "12:-" removes it.
            std::string token;
            while (words >> token) {
                const std::size_t colon = token.find(':');
                if (colon == std::string::npos) fail("bad settled row " + token);
                const int32_t id = std::stoi(token.substr(0, colon));
                const std::string version = token.substr(colon + 1);
                if (version == "-")
                    state.Rows.erase(id);
                else
                    state.Rows[id] = std::stoi(version);
            }
            ++state.SettledBatches;
        } else {
            fail("unknown line " + line);
        }
        // Both are cleared because either one marks a batch as open.
        state.OpenOps.clear();
        state.OpenBatch = 0;
    }
    return state;
}

TWriterLog::TWriterLog(const std::string& path) {
    // O_APPEND keeps the lines already there, so a restarted writer or the check continues the
    // same log.
    fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
}

TWriterLog::~TWriterLog() {
    close(fd_);
}

// A short write is an error too. Once the write returns the kernel has the line, so it outlives a
// kill of the process; nothing here syncs it to disk.
void TWriterLog::Append(const std::string& line) {
    const std::string text = line + "\n";
    // One write, so that a kill leaves the line whole or not at all.
    if (write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot write the log: " + std::string(std::strerror(errno)));
}

void TWriterLog::Begin(int32_t batch, const std::vector<TStressOp>& ops) {
    std::string line = "B " + std::to_string(batch);
    for (const TStressOp& op : ops) line += " " + OpText(op);
    Append(line);
}

void TWriterLog::Committed(int32_t batch) {
    Append("C " + std::to_string(batch));
}

void TWriterLog::GivenUp(int32_t batch) {
    Append("R " + std::to_string(batch));
}

// Batch 7 with row 9 gone and row 12 at version 1 becomes "S 7 9:- 12:1".
void TWriterLog::Settled(int32_t batch, const std::map<int32_t, std::optional<int32_t>>& rows) {
    std::string line = "S " + std::to_string(batch);
    for (const auto& [id, version] : rows)
        line += " " + std::to_string(id) + ":" + (version ? std::to_string(*version) : std::string("-"));
    Append(line);
}

}  // namespace zeltra::stresstest
