#pragma once
// Runs a small report whose header and body are given by the test, in memory,
// and reads its pages back.
#include <functional>
#include <vector>

#include "platform/report/page_writer.h"
#include "platform/report/report_page.h"

namespace reporttest {

std::vector<report::TReportPage> RecordPages(const report::TWriterEvent& body,
                                             const report::TWriterEvent& header = {});

// The items of one kind on a page, in recording order.
template <typename TItem>
std::vector<TItem> ItemsOf(const report::TReportPage& page) {
    std::vector<TItem> items;
    for (const auto& item : page.Items)
        if (const auto* each = std::get_if<TItem>(&item)) items.push_back(*each);
    return items;
}

}  // namespace reporttest
