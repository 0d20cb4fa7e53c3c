// Reading a 1 MB result page with 100 results as a search run does, in the early form and in the
// 2021 form: warm (the same thread reads the page again and again, its memory already mapped) and
// cold (each read on a new thread after the process gave its free memory back, as a run reads its
// one page); beside a plain memchr scan of the same page and the reading of the early form with
// both patterns searched over the whole page, as the run did before.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <cstring>
#include <thread>

#include "BenchPage.h"
#include "engines/PageForms.h"
#include "pages/Extraction.h"
#include "text/RegexMatcher.h"

namespace {

using kf::bench::Cp936Blocks2021Page;
using kf::bench::Cp936ResultPage;

// glibc maps a large block of its own and gives it back on free, and gives back the top of its
// heap once it passes a threshold that moves with what was freed before; so whether a repeated
// read touches fresh pages depended on which benchmarks ran first (about 110 MB/s alone, 330
// after the others). Large blocks come from the heap and stay there, so a warm read is warm
// whatever ran before, and a cold read is made cold on purpose (malloc_trim).
const bool kHeapKept = [] {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return true;
}();

// The memory-speed floor: one pass over every byte. A cp936 text never holds a zero byte, so
// the search runs to the end.
void BM_MemchrScan(benchmark::State& state)
{
    kf::bench::MemchrScan(state, Cp936ResultPage());
}
BENCHMARK(BM_MemchrScan);

void BM_CleanResultPage(benchmark::State& state)
{
    const kf::Text& page = Cp936ResultPage();
    for (auto _ : state) {
        kf::Text cleaned = kf::CleanResultPage(page);
        benchmark::DoNotOptimize(cleaned.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_CleanResultPage);

// What a run takes from the page: every row's title, link and real address, and the count.
std::size_t ReadPage(const kf::Text& page, kf::PageForm expected, bool expectCount)
{
    const kf::PageReading reading = kf::ReadResultPage(page);
    if (reading.form != expected || reading.rows.size() != kf::bench::kPageResults
        || reading.countText.empty() == expectCount) {
        return 0;
    }
    std::size_t kept = reading.countText.size();
    for (const kf::ResultRow& row : reading.rows) {
        kept += row.title.size() + row.link.size() + row.realAddress.size();
    }
    return kept;
}

// The early form read with both patterns over the whole cleaned page, as the run did before.
std::size_t ReadPageWhole(const kf::Text& page)
{
    const kf::Text cleaned = kf::CleanResultPage(page);
    kf::RegexMatcher title;
    kf::RegexMatcher link;
    title.Search(kf::TitlePattern, cleaned);
    link.Search(kf::LinkPattern, cleaned);
    const kf::Text count = kf::ResultCountText(cleaned);
    if (title.MatchCount() != kf::bench::kPageResults || link.MatchCount() != kf::bench::kPageResults
        || count.empty()) {
        return 0;
    }
    std::size_t kept = count.size();
    for (int i = 1; i <= title.MatchCount(); ++i) {
        kept += kf::CleanTitle(title.SubMatchText(i, 1)).size() + link.SubMatchText(i, 1).size();
    }
    return kept;
}

template<typename Read> void Warm(benchmark::State& state, const kf::Text& page, Read read)
{
    // One read before the clock starts, so every timed read finds its memory as the last left it.
    benchmark::DoNotOptimize(kHeapKept);
    benchmark::DoNotOptimize(read(page));
    for (auto _ : state) {
        const std::size_t kept = read(page);
        if (kept == 0) {
            state.SkipWithError("the page did not give 100 rows");
            break;
        }
        benchmark::DoNotOptimize(kept);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

double ThreadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Each read on a thread of its own after malloc_trim gave every free page back to the system, so
// the read pays for the fresh memory it touches, as a run's one read does. Only the read is timed.
template<typename Read> void Cold(benchmark::State& state, const kf::Text& page, Read read)
{
    for (auto _ : state) {
        malloc_trim(0);
        double seconds = 0;
        std::size_t kept = 0;
        std::thread reader([&] {
            // The reading thread's own CPU time, page faults included, as the other MB/s figures
            // count CPU time: a busy machine does not make it slower.
            const double start = ThreadSeconds();
            kept = read(page);
            seconds = ThreadSeconds() - start;
        });
        reader.join();
        if (kept == 0) {
            state.SkipWithError("the page did not give 100 rows");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

const auto kReadEarly = [](const kf::Text& page) { return ReadPage(page, kf::PageForm::Patterns, true); };
const auto kRead2021
    = [](const kf::Text& page) { return ReadPage(page, kf::PageForm::HeadingsWithRealAddress, false); };

void BM_ExtractPage(benchmark::State& state)
{
    Warm(state, Cp936ResultPage(), kReadEarly);
}
BENCHMARK(BM_ExtractPage);

void BM_ExtractPageCold(benchmark::State& state)
{
    Cold(state, Cp936ResultPage(), kReadEarly);
}
BENCHMARK(BM_ExtractPageCold)->UseManualTime();

void BM_ExtractPageWhole(benchmark::State& state)
{
    Warm(state, Cp936ResultPage(), ReadPageWhole);
}
BENCHMARK(BM_ExtractPageWhole);

void BM_ExtractPageWholeCold(benchmark::State& state)
{
    Cold(state, Cp936ResultPage(), ReadPageWhole);
}
BENCHMARK(BM_ExtractPageWholeCold)->UseManualTime();

void BM_Extract2021Page(benchmark::State& state)
{
    Warm(state, Cp936Blocks2021Page(), kRead2021);
}
BENCHMARK(BM_Extract2021Page);

void BM_Extract2021PageCold(benchmark::State& state)
{
    Cold(state, Cp936Blocks2021Page(), kRead2021);
}
BENCHMARK(BM_Extract2021PageCold)->UseManualTime();

} // namespace
