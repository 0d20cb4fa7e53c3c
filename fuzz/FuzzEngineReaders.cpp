// Fuzz target for 必应's and 搜狗's page readers: on any page, at most 100 rows, each with a link
// and a title without control characters, a real address only where it is a web address, each
// result once, a count of digits and commas only; every row's abstract (百度's too) within its bound
// and without controls, its date ISO or a short text, its share code four letters or digits; the
// date and share-code rules and 必应's click-through decoding over the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "engines/Engine.h"
#include "engines/PageForms.h"
#include "pages/BlockReader.h"
#include "pages/HtmlText.h"
#include "pages/Snippet.h"
#include "search/RowFacts.h"
#include "text/Codepage.h"

namespace {

constexpr std::size_t kMaxPage = 256 * 1024;

bool HoldsNoControl(std::string_view text, bool blanks)
{
    return std::none_of(text.begin(), text.end(), [blanks](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || (byte == 0x20 && !blanks);
    });
}

bool IsSoundCode(std::string_view code)
{
    return code.empty() || (code.size() == 4 && std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }));
}

std::size_t Characters(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += kf::html::CharacterLength(text, at)) {
        ++count;
    }
    return count;
}

void CheckSnippet(const kf::ResultRow& row)
{
    KF_FUZZ_CHECK(Characters(row.abstract) <= kf::kMaxAbstractCharacters);
    KF_FUZZ_CHECK(HoldsNoControl(row.abstract, true) && HoldsNoControl(row.date, true));
    KF_FUZZ_CHECK(row.date.size() <= 64);
    KF_FUZZ_CHECK(IsSoundCode(kf::ShareCode(row.title, row.abstract, row.realAddress)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), std::min(size, kMaxPage));
    for (const kf::EngineId engine : {kf::EngineId::Bing, kf::EngineId::Sogou}) {
        const kf::PageReading reading = kf::Engine(engine).readPage(bytes);
        KF_FUZZ_CHECK(reading.rows.size() <= kf::kMaxRowsPerPage);
        KF_FUZZ_CHECK(reading.form == kf::PageForm::Blocks || reading.rows.empty());
        KF_FUZZ_CHECK(std::all_of(reading.countText.begin(), reading.countText.end(),
            [](char c) { return (c >= '0' && c <= '9') || c == ','; }));
        for (const kf::ResultRow& row : reading.rows) {
            KF_FUZZ_CHECK(HoldsNoControl(row.link, false) && HoldsNoControl(row.realAddress, false));
            KF_FUZZ_CHECK(HoldsNoControl(row.title, true));
            KF_FUZZ_CHECK(row.realAddress.empty() || kf::html::IsWebAddress(row.realAddress));
            CheckSnippet(row);
        }
        // Each result once.
        for (std::size_t i = 0; i < reading.rows.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                KF_FUZZ_CHECK(kf::RowIdentity(reading.rows[i]) != kf::RowIdentity(reading.rows[j]));
            }
        }
    }
    for (const kf::ResultRow& row : kf::ReadResultPage(bytes).rows) {
        CheckSnippet(row);
    }
    const kf::Text date = kf::ShownDate(kf::TextView(bytes));
    KF_FUZZ_CHECK(date.size() <= 64 && !kf::fuzz::HasZeroByte(date));
    KF_FUZZ_CHECK(kf::DateAtStart(kf::TextView(bytes)).length <= bytes.size());
    KF_FUZZ_CHECK(IsSoundCode(kf::ShareCode(kf::TextView(bytes), kf::TextView(bytes), kf::TextView(bytes))));
    const kf::Text real = kf::RealAddressOfBingLink(kf::TextView(bytes));
    KF_FUZZ_CHECK(!kf::fuzz::HasZeroByte(real));
    return 0;
}
