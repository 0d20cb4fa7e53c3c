// Reading, changing and writing back the user's sites file.
#include "sites/UserSites.h"

#include <array>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "sites/ConfigFiles.h"
#include "text/InvisibleCharacters.h"

namespace kf {
namespace {

// U+FEFF in UTF-8: at the very start of a file, a byte order mark some editors write.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The blanks a caption may have around it: ASCII blanks and the ideographic space.
std::string_view TrimCaption(std::string_view text)
{
    constexpr std::string_view wide = "\u3000";
    for (;;) {
        if (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
            text.remove_prefix(1);
        } else if (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
            text.remove_suffix(1);
        } else if (text.starts_with(wide)) {
            text.remove_prefix(wide.size());
        } else if (text.ends_with(wide)) {
            text.remove_suffix(wide.size());
        } else {
            return text;
        }
    }
}

std::string CaptionProblemText(CaptionProblem problem)
{
    switch (problem) {
    case CaptionProblem::None:
        return {};
    case CaptionProblem::Empty:
        return "no caption";
    case CaptionProblem::TooLong:
        return "the caption is longer than " + std::to_string(kMaxCaptionCharacters) + " characters";
    case CaptionProblem::Invalid:
        break;
    }
    return "the caption is not UTF-8 text without control characters";
}

// The character at `at` (UTF-8, well-formed: no overlong form, surrogate or value past U+10FFFF)
// and `at` moved past it; -1 and one byte for anything else.
long NextCharacter(std::string_view text, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const std::size_t length = lead < 0x80 ? 1
        : (lead >> 5) == 0x6               ? 2
        : (lead >> 4) == 0xE               ? 3
        : (lead >> 3) == 0x1E              ? 4
                                           : 0;
    if (length == 0 || at + length > text.size()) {
        ++at;
        return -1;
    }
    long c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return -1;
        }
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    constexpr std::array<long, 5> smallest {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++at;
        return -1;
    }
    at += length;
    return c;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::string& why)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        why = error.message();
        return std::nullopt;
    }
    if (size > kMaxUserSitesFileBytes) {
        why = "larger than " + std::to_string(kMaxUserSitesFileBytes / 1024) + " KiB";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot open it";
        return std::nullopt;
    }
    std::string content(static_cast<std::size_t>(size), '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    if (in.bad() || static_cast<std::uintmax_t>(in.gcount()) != size) {
        why = "cannot read it";
        return std::nullopt;
    }
    return content;
}

} // namespace

std::filesystem::path UserSitesPath()
{
    const std::filesystem::path folder = UserConfigFolder();
    return folder.empty() ? folder : folder / "sites.tsv";
}

std::vector<UserSite> StarterSites()
{
    return {
        {"阿里云盘", "alipan.com"},
        {"夸克网盘", "pan.quark.cn"},
        {"123云盘", "123pan.com"},
        {"天翼云盘", "cloud.189.cn"},
        {"迅雷云盘", "pan.xunlei.com"},
        {"移动云盘", "yun.139.com"},
    };
}

CaptionCheck CheckCaption(std::string_view typed)
{
    const std::string_view trimmed = TrimCaption(typed);
    if (trimmed.size() > kMaxCaptionCharacters * 4 * 2) {
        return {{}, CaptionProblem::TooLong};
    }
    // The invisible format characters go and a line or paragraph separator becomes a blank.
    std::string shown;
    for (std::size_t at = 0; at < trimmed.size();) {
        const std::size_t start = at;
        const long c = NextCharacter(trimmed, at);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            // Ill-formed bytes (c < 0) and control characters, tab and line breaks included.
            return {{}, CaptionProblem::Invalid};
        }
        if (IsLineOrParagraphSeparator(static_cast<char32_t>(c))) {
            shown += ' ';
        } else if (!IsInvisibleFormatCharacter(static_cast<char32_t>(c))) {
            shown.append(trimmed, start, at - start);
        }
    }
    const std::string_view caption = TrimCaption(shown);
    if (caption.empty()) {
        return {{}, CaptionProblem::Empty};
    }
    std::size_t characters = 0;
    for (std::size_t at = 0; at < caption.size(); ++characters) {
        NextCharacter(caption, at);
    }
    if (caption.size() > kMaxCaptionCharacters * 4 || characters > kMaxCaptionCharacters) {
        return {{}, CaptionProblem::TooLong};
    }
    return {std::string(caption), CaptionProblem::None};
}

std::string UserSiteLine(const UserSite& site)
{
    return site.caption + '\t' + site.domain;
}

UserSiteList UserSiteList::Load(const std::filesystem::path& path)
{
    UserSiteList list;
    list.path_ = path;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (path.empty() || status.type() == std::filesystem::file_type::not_found) {
        list.source_ = Source::Starters;
        for (const UserSite& site : StarterSites()) {
            list.lines_.push_back({UserSiteLine(site), site});
        }
        return list;
    }
    std::string why = error ? error.message() : "not a regular file";
    const std::optional<std::string> content = !error && status.type() == std::filesystem::file_type::regular
        ? ReadWholeFile(path, why)
        : std::nullopt;
    if (!content) {
        list.source_ = Source::Unreadable;
        list.warnings_.push_back(path.string() + ": cannot be read (" + why + "); it is left as it is");
        return list;
    }
    return FromText(path, *content);
}

UserSiteList UserSiteList::FromText(const std::filesystem::path& path, std::string_view content)
{
    UserSiteList list;
    list.path_ = path;
    list.source_ = Source::File;
    std::string_view rest = content;
    if (rest.starts_with(kByteOrderMark)) {
        rest.remove_prefix(3); // a byte order mark some editors write
    }
    int count = 0;
    for (int number = 1; !rest.empty(); ++number) {
        const auto end = rest.find('\n');
        std::string_view text = rest.substr(0, end);
        rest.remove_prefix(end == rest.npos ? rest.size() : end + 1);
        if (text.ends_with('\r')) {
            text.remove_suffix(1);
        }
        Line line {std::string(text), std::nullopt};
        const std::string_view trimmed = TrimCaption(text);
        if (!trimmed.empty() && !trimmed.starts_with('#')) {
            std::string problem;
            const auto tab = text.find('\t');
            const CaptionCheck caption = CheckCaption(text.substr(0, tab));
            const HostCheck host = tab == text.npos ? HostCheck {} : SiteHostFromText(text.substr(tab + 1));
            if (tab == text.npos) {
                problem = "no tab between the caption and the domain";
            } else if (caption.problem != CaptionProblem::None) {
                problem = CaptionProblemText(caption.problem);
            } else if (host.problem != HostProblem::None) {
                problem = std::string(HostProblemText(host.problem));
            } else if (count >= kMaxUserSites) {
                problem = "more than " + std::to_string(kMaxUserSites) + " sites";
            }
            if (problem.empty()) {
                line.site = UserSite {caption.caption, host.domain};
                ++count;
            } else {
                list.warnings_.push_back(
                    path.string() + ":" + std::to_string(number) + ": " + problem + "; the line is skipped");
            }
        }
        list.lines_.push_back(std::move(line));
    }
    return list;
}

std::vector<UserSite> UserSiteList::Sites() const
{
    std::vector<UserSite> sites;
    for (const Line& line : lines_) {
        if (line.site) {
            sites.push_back(*line.site);
        }
    }
    return sites;
}

int UserSiteList::Count() const
{
    int count = 0;
    for (const Line& line : lines_) {
        count += line.site ? 1 : 0;
    }
    return count;
}

int UserSiteList::LineOfSite(int index) const
{
    int seen = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].site && seen++ == index) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool UserSiteList::Add(const UserSite& site)
{
    if (!CanAdd()) {
        return false;
    }
    std::vector<Line> lines = lines_;
    lines.push_back({UserSiteLine(site), site});
    return Save(std::move(lines));
}

bool UserSiteList::Replace(int index, const UserSite& site)
{
    const int at = LineOfSite(index);
    if (source_ == Source::Unreadable || at < 0) {
        return false;
    }
    std::vector<Line> lines = lines_;
    lines[static_cast<std::size_t>(at)] = {UserSiteLine(site), site};
    return Save(std::move(lines));
}

bool UserSiteList::Remove(int index)
{
    const int at = LineOfSite(index);
    if (source_ == Source::Unreadable || at < 0) {
        return false;
    }
    std::vector<Line> lines = lines_;
    lines.erase(lines.begin() + at);
    return Save(std::move(lines));
}

bool UserSiteList::Save(std::vector<Line> lines)
{
    if (path_.empty()) {
        return false;
    }
    std::string text;
    for (const Line& line : lines) {
        text += line.text;
        text += '\n';
    }
    if (text.starts_with(kByteOrderMark)) {
        // The reader takes a mark at the very start as the file's own: one goes before a first
        // line that begins with the same character, so that the line reads back as it is.
        text.insert(0, kByteOrderMark);
    }
    if (!ReplaceFileWith(path_, text)) {
        return false;
    }
    lines_ = std::move(lines);
    source_ = Source::File;
    return true;
}

} // namespace kf
