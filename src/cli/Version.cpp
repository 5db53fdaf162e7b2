/*
 * Hands out the built-in version text and joins it to a program's name.
 */
#include "cli/Version.h"

#include "LinampVersion.h"

namespace linamp {

std::string_view VersionText() {
    return kLinampVersionText;
}

std::string VersionLine(std::string_view program) {
    std::string line(program);
    line += ' ';
    line += VersionText();
    return line;
}

}  // namespace linamp
