#pragma once
// Why one attempt to open the link failed, or why an open link was lost, as
// the operator is told it: what the system said ("/dev/ttyS1: permission
// denied") and what mends it. Fragments without a final full stop; Describe
// makes them sentences.

#include <string>

namespace linamp {

struct OpenFailure {
    std::string reason;  // empty: nothing is known beyond the status
    std::string mend;    // may be empty
    // No attempt can mend it while the attempts run (a port entry that names
    // no address): the connect ends at once instead of trying on.
    bool lasting = false;

    bool Known() const { return !reason.empty(); }
    bool operator==(const OpenFailure&) const = default;
};

// "Reason." and, on a line of its own, "Mend.": the error box's second text.
std::string Describe(const OpenFailure& failure);
// "reason; mend" on one line, for standard error.
std::string OneLine(const OpenFailure& failure);

}  // namespace linamp
