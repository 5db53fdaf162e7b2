#include "ui/web/page/WebPage.h"

namespace linamp {

std::string_view WebPageHtml() {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Linamp</title></head>"
           "<body><canvas id=\"display\" width=\"244\" height=\"68\"></canvas>"
           "<p id=\"state\">OFF-LINE</p></body></html>";
}

const std::string& WebFontJson() {
    static const std::string font = "{}";
    return font;
}

}  // namespace linamp
