// The engine simulator's pages in every form and its redirect answers, fetched over loopback and
// read by the extraction, and the outcome pages it serves.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineSimulator.h"
#include "engines/PageForms.h"
#include "pages/RedirectAddress.h"
#include "text/Codepage.h"

namespace kf {
namespace {

constexpr int kTimeoutSeconds = 5;
const std::string kDomain = "pan.baidu.com";

class SimulatorForms : public testing::Test {
protected:
    void Start(sim::SimulatorOptions options)
    {
        options.total = 25;
        simulator_ = std::make_unique<sim::EngineSimulator>(options);
        ASSERT_GT(simulator_->Start(), 0);
        client_ = std::make_unique<httplib::Client>("127.0.0.1", simulator_->Port());
        client_->set_connection_timeout(kTimeoutSeconds);
        client_->set_read_timeout(kTimeoutSeconds);
    }

    // The result page as the run has it: fetched without following redirections, in cp936.
    httplib::Result Page(const std::string& keyword, int pn, int rn)
    {
        const httplib::Params params = {{"wd", "site:" + kDomain + " " + keyword}, {"pn", std::to_string(pn)},
            {"rn", std::to_string(rn)}};
        return client_->Get("/s", params, httplib::Headers {});
    }

    std::string Self() const { return "127.0.0.1:" + std::to_string(simulator_->Port()); }

    std::unique_ptr<sim::EngineSimulator> simulator_;
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(SimulatorForms, EveryFormAndEveryRedirectAnswerReadsBack)
{
    Start({});
    const struct {
        const char* keyword;
        PageForm form;
        bool headingTitles;
        bool realAddresses;
        const char* linkSuffix;
    } cases[] = {
        {"kw", PageForm::Patterns, false, false, ""},
        {"kw @patterns @302", PageForm::Patterns, false, false, "&r=302"},
        {"kw @crlf", PageForm::Headings, true, false, ""},
        {"kw @2016 @script", PageForm::Headings, true, false, "&r=script"},
        {"kw @2016 @302", PageForm::Headings, true, false, "&r=302"},
        {"kw @2021", PageForm::HeadingsWithRealAddress, true, true, ""},
        {"kw @2021 @302", PageForm::HeadingsWithRealAddress, true, true, "&r=302"},
        {"Kw  @2021 @SCRIPT", PageForm::HeadingsWithRealAddress, true, true, "&r=script"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        const auto answer = Page(c.keyword, 0, 10);
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200);
        const PageReading reading = ReadResultPage(Cp936(answer->body));
        EXPECT_EQ(PageFormName(reading.form), PageFormName(c.form));
        EXPECT_FALSE(reading.holdsVerificationMarker);
        EXPECT_FALSE(reading.holdsNoResultMarker);
        EXPECT_EQ(reading.countText, c.form == PageForm::HeadingsWithRealAddress ? "" : "25");
        ASSERT_EQ(reading.rows.size(), 10u);
        for (int n = 1; n <= 10; ++n) {
            SCOPED_TRACE(n);
            const ResultRow& row = reading.rows[static_cast<std::size_t>(n - 1)];
            const std::string title
                = c.headingTitles ? sim::HeadingTitle(c.keyword, n) : sim::ShownTitle(c.keyword, n);
            EXPECT_EQ(row.title, Cp936(title));
            const std::string link
                = "http://" + Self() + "/link?id=" + std::to_string(n) + "&site=" + kDomain + c.linkSuffix;
            EXPECT_EQ(row.link, link);
            const bool carries = c.realAddresses && sim::CarriesRealAddress(n);
            EXPECT_EQ(row.realAddress, carries ? sim::RealAddress(kDomain, n) : "");

            // The link answers in its own way and always leads to the same address.
            const auto redirect = client_->Get(link.substr(link.find("/link")));
            ASSERT_TRUE(redirect);
            const std::string location = redirect->get_header_value("Location");
            EXPECT_EQ(RealAddressFromRedirect(link, redirect->status, location, redirect->body),
                sim::RealAddress(kDomain, n));
        }
    }
}

TEST_F(SimulatorForms, OptionsChooseFormAnswerAndOffset)
{
    sim::SimulatorOptions options;
    options.style = sim::PageStyle::Blocks2021;
    options.redirect = sim::RedirectStyle::Status302;
    options.pnIsOffset = true;
    options.unresolvedResults = {12};
    Start(options);
    // pn is the first result's offset: 10 shows results 11 to 20, 20 shows 21 to 25.
    const struct {
        int pn;
        int rn;
        int first;
        int count;
    } pages[]
        = {{0, 10, 1, 10}, {10, 10, 11, 10}, {20, 10, 21, 5}, {3, 4, 4, 4}, {25, 10, 0, 0}, {-10, 10, 0, 0}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.pn);
        const auto answer = Page("kw", p.pn, p.rn);
        ASSERT_TRUE(answer);
        const PageReading reading = ReadResultPage(Cp936(answer->body));
        ASSERT_EQ(static_cast<int>(reading.rows.size()), p.count);
        for (int i = 0; i < p.count; ++i) {
            EXPECT_EQ(
                reading.rows[static_cast<std::size_t>(i)].title, Cp936(sim::HeadingTitle("kw", p.first + i)));
            EXPECT_NE(reading.rows[static_cast<std::size_t>(i)].link.find("&r=302"), std::string::npos);
        }
    }
    // An unresolved result's link answers without any address.
    const auto redirect = client_->Get("/link?id=12&site=" + kDomain + "&r=302");
    ASSERT_TRUE(redirect);
    EXPECT_EQ(RealAddressFromRedirect("http://" + Self() + "/link?id=12", redirect->status,
                  redirect->get_header_value("Location"), redirect->body),
        "");
    EXPECT_EQ(sim::ResultsAtOffset(25, 24, 10).count, 1);
    EXPECT_EQ(sim::ResultsOnPage(25, 1, 10).first, 11); // the page counter stays the default
}

TEST_F(SimulatorForms, OutcomePages)
{
    Start({});
    const struct {
        const char* keyword;
        int status;
        bool verification;
        bool noResult;
        bool empty;
    } cases[] = {
        {"kw @verify", 200, true, false, false},
        {"kw @503", 503, false, false, false},
        {"kw @404", 404, false, false, false},
        {"kw @unknown", 200, false, false, false},
        {"kw @blank", 200, false, false, true},
        {"none", 200, false, true, false},
        {"none @2016", 200, false, true, false},
        {"none @2021", 200, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        const auto answer = Page(c.keyword, 0, 10);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->body.empty(), c.empty);
        const PageReading reading = ReadResultPage(Cp936(answer->body));
        EXPECT_TRUE(reading.rows.empty());
        EXPECT_EQ(reading.form, PageForm::None);
        EXPECT_EQ(reading.holdsVerificationMarker, c.verification);
        EXPECT_EQ(reading.holdsNoResultMarker, c.noResult);
    }

    // The captcha redirection leads to a page of the same server that asks for verification.
    const auto moved = Page("kw @captcha", 0, 10);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 302);
    const std::string location = moved->get_header_value("Location");
    ASSERT_NE(location.find("/static/captcha/"), std::string::npos) << location;
    const auto captcha = client_->Get(location.substr(location.find("/static/")));
    ASSERT_TRUE(captcha);
    EXPECT_EQ(captcha->status, 200);
    EXPECT_TRUE(ReadResultPage(Cp936(captcha->body)).holdsVerificationMarker);
}

TEST(SimulatorChoices, KeywordWordsOverrideOptions)
{
    sim::SimulatorOptions options;
    options.style = sim::PageStyle::Headings2016;
    options.outcome = sim::PageOutcome::Http503;
    const struct {
        const char* keyword;
        sim::PageStyle style;
        sim::RedirectStyle redirect;
        sim::PageOutcome outcome;
    } cases[] = {
        {"kw", sim::PageStyle::Headings2016, sim::RedirectStyle::MarkerPage, sim::PageOutcome::Http503},
        {"kw @2021 @results", sim::PageStyle::Blocks2021, sim::RedirectStyle::MarkerPage,
            sim::PageOutcome::Http503},
        {"@CRLF kw @script @404", sim::PageStyle::PatternsCrLf, sim::RedirectStyle::ScriptPage,
            sim::PageOutcome::Http404},
        {"kw@2021", sim::PageStyle::Headings2016, sim::RedirectStyle::MarkerPage, sim::PageOutcome::Http503},
        {"kw @patterns @captcha @markers", sim::PageStyle::Patterns, sim::RedirectStyle::MarkerPage,
            sim::PageOutcome::CaptchaRedirect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        const sim::Choices choices = sim::ChoicesFor(c.keyword, options);
        EXPECT_EQ(choices.style, c.style);
        EXPECT_EQ(choices.redirect, c.redirect);
        EXPECT_EQ(choices.outcome, c.outcome);
    }
}

} // namespace
} // namespace kf
