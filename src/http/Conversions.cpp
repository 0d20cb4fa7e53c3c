// Response text conversions into the program's text: UTF-8 through the text layer's tables, Big5
// over ICU.
#include "http/Conversions.h"

#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "text/Codepage.h"

namespace kf {
namespace {

struct ConverterDeleter {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// A byte sequence that is no Big5 character becomes "?" here, as malformed UTF-8 does: ICU's own
// replacement (U+FFFD or U+001A) would be a character of its own in the program's text.
void QuestionMarkCallback(const void* /*context*/, UConverterToUnicodeArgs* args, const char* /*bytes*/,
    int32_t /*length*/, UConverterCallbackReason reason, UErrorCode* error)
{
    if (reason > UCNV_IRREGULAR)
        return;
    *error = U_ZERO_ERROR;
    const UChar questionMark = u'?';
    ucnv_cbToUWriteUChars(args, &questionMark, 1, 0, error);
}

std::u16string Utf16FromBig5(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterDeleter> converter(ucnv_open("windows-950-2000", &status));
    if (U_FAILURE(status) || text.empty())
        return {};
    ucnv_setToUCallBack(converter.get(), QuestionMarkCallback, nullptr, nullptr, nullptr, &status);
    // Every Big5 byte gives at most one UTF-16 unit.
    std::u16string out(text.size(), u'\0');
    std::vector<int32_t> offsets(text.size());
    UChar* target = out.data();
    const char* source = text.data();
    status = U_ZERO_ERROR;
    ucnv_toUnicode(converter.get(), &target, out.data() + out.size(), &source, text.data() + text.size(),
        offsets.data(), true, &status);
    if (U_FAILURE(status))
        return {};
    out.resize(static_cast<std::size_t>(target - out.data()));
    // Big5 characters beyond ASCII are pairs. The table still gives the lone bytes 0x80 and 0xFF
    // a character (U+0080, U+F8F8): they are no Big5 character either.
    for (std::size_t k = 0; k < out.size(); ++k) {
        const auto from = static_cast<std::size_t>(offsets[k]);
        const std::size_t to = k + 1 < out.size() ? static_cast<std::size_t>(offsets[k + 1]) : text.size();
        if (static_cast<unsigned char>(text[from]) >= 0x80 && to == from + 1)
            out[k] = u'?';
    }
    return out;
}

// The Traditional-to-Simplified transliterator, built once; each thread works on a clone of it
// because a transliterator is not meant to be used by two threads at once.
icu::Transliterator* SimplifyingTransliterator()
{
    static std::once_flag once;
    static std::unique_ptr<icu::Transliterator> prototype;
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        prototype.reset(
            icu::Transliterator::createInstance("Traditional-Simplified", UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            prototype.reset();
    });
    thread_local std::unique_ptr<icu::Transliterator> local;
    if (!local && prototype)
        local.reset(prototype->clone());
    return local.get();
}

} // namespace

Text Utf8ToGbk(std::string_view text)
{
    return Cp936(text);
}

Text Big5ToSimplifiedGbk(std::string_view text)
{
    const std::u16string utf16 = Utf16FromBig5(TextView(text));
    if (utf16.empty())
        return {};
    icu::UnicodeString unicode(false, utf16.data(), static_cast<int32_t>(utf16.size()));
    if (icu::Transliterator* simplify = SimplifyingTransliterator())
        simplify->transliterate(unicode);
    return Cp936FromUtf16(
        std::u16string_view(unicode.getBuffer(), static_cast<std::size_t>(unicode.length())));
}

} // namespace kf
