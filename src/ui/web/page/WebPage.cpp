/*
 * Builds the page by filling the markers of the HTML template with style, keypad, data and script,
 * once at the first call.
 */
#include "ui/web/page/WebPage.h"

#include "ui/web/page/PageData.h"
#include "ui/web/page/PageFiles.h"

namespace linamp {

namespace {

// Replaces the first match only; without the marker the page stays as it is.
void Fill(std::string& page, std::string_view marker, std::string_view with) {
    const auto at = page.find(marker);
    if (at != std::string::npos) page.replace(at, marker.size(), with);
}

std::string MakePage() {
    std::string page(page::IndexHtml());
    Fill(page, "/*{{style}}*/", page::PageCss());
    Fill(page, "<!--{{keypad}}-->", page::KeypadMarkup());
    Fill(page, "{{data}}", page::TerminalDataJson());
    // Filled last, so no marker is searched for in the script's text.
    Fill(page, "/*{{script}}*/", page::PageJs());
    return page;
}

}  // namespace

std::string_view WebPageHtml() {
    static const std::string page = MakePage();
    return page;
}

}  // namespace linamp
