#include "link/OpenFailure.h"

#include <cctype>

namespace linamp {
namespace {

std::string Sentence(std::string text) {
    if (text.empty()) return text;
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (text.back() != '.') text += '.';
    return text;
}

}  // namespace

std::string Describe(const OpenFailure& failure) {
    // A reason may begin with a device path, which keeps its case.
    std::string text = failure.reason;
    if (!text.empty() && text.back() != '.') text += '.';
    if (!failure.mend.empty()) text += (text.empty() ? "" : "\n") + Sentence(failure.mend);
    return text;
}

std::string OneLine(const OpenFailure& failure) {
    if (failure.mend.empty()) return failure.reason;
    return failure.reason + "; " + failure.mend;
}

}  // namespace linamp
