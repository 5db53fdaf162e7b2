/*
 * Checks how a link status turns into an exception text and which number marks the place it came
 * from. A status goes through StatusChecker with the profile of the USB or the serial program, and
 * the text it throws is compared whole. The site numbers that end such a text are looked up by
 * SiteNumber for each link kind, where 0 means that the program has no such site.
 */
#include <gtest/gtest.h>

#include <map>

#include "link/CheckStatus.h"

namespace linamp {
namespace {

// Turns the outcome into a string so that tables can compare it: the exception's text, or "(none)"
// if the call returns. An exception of another type is not caught and fails the test.
std::string Raised(const ProgramProfile& p, LinkStatus status, int site) {
    try {
        StatusChecker(p).CheckStatus(status, site);
    } catch (const FT_Exception& e) {
        return e.what();
    }
    return "(none)";
}

TEST(CheckStatus, SuccessAndNegativeDoNotRaise) {
    EXPECT_EQ(Raised(UsbProfile(), 0, 10), "(none)");
    EXPECT_EQ(Raised(UsbProfile(), -5, 10), "(none)");
    EXPECT_EQ(Raised(SerialProfile(), 0, 10), "(none)");
}

TEST(CheckStatus, MessagesOfBothPrograms) {
    struct Case {
        const ProgramProfile* p;
        LinkStatus status;
        int site;
        const char* message;
    };
    // Each text is followed by two spaces and the site in "#[...]". Statuses 1 and 4 name the link
    // of the profile, while 2 reads the same in both. The rows with 21, 22 and 1000 share one
    // text, past the last named status, 20.
    const Case cases[] = {
        {&UsbProfile(), 2, 1022, "USB DEVICE NOT FOUND...  #[1022]"},
        {&SerialProfile(), 2, 7, "USB DEVICE NOT FOUND...  #[7]"},
        {&UsbProfile(), 1, 3, "CAN'T OPEN USB LINK...  #[3]"},
        {&SerialProfile(), 1, 3, "CAN'T OPEN SERIAL LINK...  #[3]"},
        {&UsbProfile(), 4, 55, "FATAL ERROR ON USB LINK...  #[55]"},
        {&SerialProfile(), 4, 55, "FATAL ERROR ON SERIAL LINK...  #[55]"},
        {&UsbProfile(), 3, 1, "FT_DEVICE_NOT_OPENED  #[1]"},
        {&UsbProfile(), 19, 1, "FT_DEVICE_LIST_NOT_READY  #[1]"},
        {&UsbProfile(), 20, 1, "FT_UNKNOWN_ERROR  #[1]"},
        {&UsbProfile(), 21, 9, "PROCESS ABORTED...  #[9]"},
        {&SerialProfile(), 22, 9, "PROCESS ABORTED...  #[9]"},
        {&UsbProfile(), 1000, 9, "PROCESS ABORTED...  #[9]"},
    };
    for (const auto& c : cases) EXPECT_EQ(Raised(*c.p, c.status, c.site), c.message);
}

TEST(CheckSites, EveryProgramHasUniquePositiveNumbers) {
    for (LinkKind kind : {LinkKind::Usb, LinkKind::Serial}) {
        // A new map for each link kind: the two programs may use the same number for different
        // sites.
        std::map<int, int> seen;
        int present = 0;
        // The walk needs the Site values to run from 0 without gaps, with Count last.
        for (int s = 0; s < static_cast<int>(Site::Count); ++s) {
            const int n = SiteNumber(static_cast<Site>(s), kind);
            EXPECT_GE(n, 0);
            // Skipped before the uniqueness check, as several absent sites would otherwise collide
            // on 0.
            if (n == 0) continue;
            ++present;
            // emplace leaves an existing entry alone, so on a clash the iterator still points to
            // the earlier site, which the message names.
            const auto [it, fresh] = seen.emplace(n, s);
            EXPECT_TRUE(fresh) << "site " << s << " reuses number " << n << " of site " << it->second;
        }
        // Without a lower bound, a table of nothing but zeros would pass.
        EXPECT_GE(present, 20);
    }
}

TEST(CheckSites, SitesEachProgramUsesExist) {
    for (Site s : {Site::ConnectOpen, Site::PollWrite, Site::RespHeader, Site::ConfirmRead,
                   Site::BlockDataWrite, Site::EndFrameWrite}) {
        EXPECT_GT(SiteNumber(s, LinkKind::Usb), 0);
        EXPECT_GT(SiteNumber(s, LinkKind::Serial), 0);
    }
    for (Site s : {Site::ConfigResetPipe, Site::ConfigRts, Site::PollPurge, Site::AckRead,
                   Site::DrainRead, Site::UpdateTimeouts})
        EXPECT_GT(SiteNumber(s, LinkKind::Usb), 0);
    for (Site s : {Site::RespData, Site::IdentWrite, Site::IdentRead})
        EXPECT_GT(SiteNumber(s, LinkKind::Serial), 0);
}

}  // namespace
}  // namespace linamp
