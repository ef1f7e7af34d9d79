// The legal document view's parse of a notices file of 300 KB, as the acknowledgments sheet draws it: the
// lines into blocks, then each block's inline formatting. The yardstick counts the same text's lines, as
// `wc -l` would; the ratio is what to watch on a shared machine.
#include "Vidav/SettingsUI/LegalDocumentView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

/// Notices in the shape we ship: a table of components, then each one's heading and licence paragraphs,
/// numbered clauses and the odd emphasis or link, to about `bytes`.
std::string noticesText(std::size_t bytes) {
    std::string text =
        "# Third-party notices\n\n| component | what it does here | licence |\n|---|---|---|\n";
    for (int k = 0; text.size() < bytes; ++k) {
        const std::string n = std::to_string(k);
        text += "| Component " + n + " | does *one* thing | MIT |\n";
        text += "\n## Component " + n + "\n\nCopyright (c) 2024 The Authors of component " + n + ".\n\n";
        text += "Permission is hereby granted, free of charge, to any person obtaining a copy of this\n"
                "software and associated documentation files (the \"Software\"), to deal in the Software\n"
                "without restriction, see [the licence](https://example.org/licence/" +
                n + ").\n\n";
        text += "  1. Redistributions of source code must retain the above **copyright** notice.\n"
                "  2. The name of the author may not be used to endorse products_derived_from it.\n\n";
    }
    return text;
}

void BM_LegalDocumentParse(benchmark::State& state) {
    const std::string notices = noticesText(300 * 1024);
    for (auto _ : state) {
        std::size_t produced = 0;
        for (const auto& block : vidav::LegalDocumentView::blocks(notices)) {
            produced += vidav::LegalDocumentView::inlineRichText(block.text).size();
            for (const auto& cell : block.cells)
                produced += vidav::LegalDocumentView::inlineRichText(cell).size();
        }
        benchmark::DoNotOptimize(produced);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * notices.size()));
}
BENCHMARK(BM_LegalDocumentParse)->Unit(benchmark::kMillisecond);

void BM_LegalDocumentLineCountYardstick(benchmark::State& state) {
    const std::string notices = noticesText(300 * 1024);
    for (auto _ : state) {
        const auto lines = std::count(notices.begin(), notices.end(), '\n');
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * notices.size()));
}
BENCHMARK(BM_LegalDocumentLineCountYardstick)->Unit(benchmark::kMillisecond);

} // namespace
