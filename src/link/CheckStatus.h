#pragma once
#include <stdexcept>
#include <string>

#include "profile/ProgramProfile.h"
#include "link/CheckSites.h"
#include "link/LinkStatus.h"

namespace linamp {

// A link failure; carries only its message text. Only CheckStatus creates it.
class FT_Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Entry of the 22-entry status text table; statuses of 22 and more read as
// entry 21 ("PROCESS ABORTED...").
std::string StatusText(const ProgramProfile& profile, LinkStatus status);

// "%s  #[%d]"
std::string LinkErrorMessage(const ProgramProfile& profile, LinkStatus status, int siteNumber);

// Turns link results into FT_Exception for one program.
class StatusChecker {
public:
    explicit StatusChecker(const ProgramProfile& profile) : profile_(profile) {}

    void CheckStatus(LinkStatus status, int siteNumber) const;
    void Check(LinkStatus status, Site site) const {
        CheckStatus(status, SiteNumber(site, profile_.link));
    }
    const ProgramProfile& Profile() const { return profile_; }

private:
    const ProgramProfile& profile_;
};

}  // namespace linamp
