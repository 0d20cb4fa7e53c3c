// Fuzz target for 必应's and 搜狗's page readers: on any page, at most 100 rows, each with a link
// and a title without control characters, a real address only where it is a web address, a count
// of digits and commas only; and 必应's click-through decoding over the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "engines/Engine.h"
#include "pages/HtmlText.h"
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
        }
    }
    const kf::Text real = kf::RealAddressOfBingLink(kf::TextView(bytes));
    KF_FUZZ_CHECK(!kf::fuzz::HasZeroByte(real));
    return 0;
}
