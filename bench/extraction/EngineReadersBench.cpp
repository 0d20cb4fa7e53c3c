// Each engine's reader on the real result pages the tests keep (tests/engines/fixtures), as a run
// reads its page: the page converted to the program's code page once, then read again and again.
// MB/s of page read; the rows and the rows with a real address each pass gives.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engines/Engine.h"
#include "http/Conversions.h"

namespace {

struct EnginePages {
    kf::EngineId engine;
    std::vector<const char*> files; // under tests/engines/fixtures/
};

std::vector<kf::Text> LoadPages(const EnginePages& set)
{
    std::vector<kf::Text> pages;
    for (const char* name : set.files) {
        std::ifstream file(std::string(KF_SOURCE_DIR) + "/tests/engines/fixtures/" + name, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        pages.push_back(kf::Utf8ToGbk(bytes.str()));
    }
    return pages;
}

void ReadPages(benchmark::State& state, const EnginePages& set)
{
    const std::vector<kf::Text> pages = LoadPages(set);
    std::size_t bytes = 0;
    for (const kf::Text& page : pages) {
        bytes += page.size();
        if (page.empty()) {
            state.SkipWithError("a fixture page is missing");
            return;
        }
    }
    const kf::EngineEntry& engine = kf::Engine(set.engine);
    std::size_t rows = 0;
    std::size_t realAddresses = 0;
    for (auto _ : state) {
        rows = 0;
        realAddresses = 0;
        for (const kf::Text& page : pages) {
            const kf::PageReading reading = engine.readPage(page);
            rows += reading.rows.size();
            for (const kf::ResultRow& row : reading.rows) {
                realAddresses += row.realAddress.empty() ? 0 : 1;
            }
            benchmark::DoNotOptimize(reading.rows.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["page_kb"] = static_cast<double>(bytes) / 1024.0;
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["real_addresses"] = static_cast<double>(realAddresses);
}

void BM_BaiduReaderRealPages(benchmark::State& state)
{
    ReadPages(state, {kf::EngineId::Baidu, {"baidu-news-2025.html", "baidu-news-2025-2.html"}});
}
BENCHMARK(BM_BaiduReaderRealPages);

void BM_BingReaderRealPages(benchmark::State& state)
{
    ReadPages(state,
        {kf::EngineId::Bing,
            {"engines/bing-results-cn-zh-2.html", "engines/bing-results-cn-zh-nocount.html",
                "engines/bing-results-ck-en.html", "engines/bing-captcha-zh.html"}});
}
BENCHMARK(BM_BingReaderRealPages);

void BM_SogouReaderRealPages(benchmark::State& state)
{
    ReadPages(
        state, {kf::EngineId::Sogou, {"engines/sogou-results-2021.html", "engines/sogou-results-2025.html"}});
}
BENCHMARK(BM_SogouReaderRealPages);

} // namespace
