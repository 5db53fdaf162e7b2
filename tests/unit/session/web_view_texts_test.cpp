// The web view dialog's rules: what OK takes, when the warning shows, and a
// layout whose controls stay apart and inside.
#include <gtest/gtest.h>

#include <vector>

#include "session/WebViewTexts.h"

namespace linamp {
namespace {

TEST(WebViewDialog, TakesNumericAddressesAndPortsAndWarnsBeyondThisComputer) {
    struct Case {
        WebViewEntry entry;
        WebViewCheck check;
    } const cases[]{
        {{true, "127.0.0.1", "8734"}, {true, "", false, 8734, ""}},
        {{false, "127.0.0.1", "8734"}, {true, "", false, 8734, ""}},
        {{true, "::1", "0"}, {true, "", false, 0, ""}},
        {{true, "127.1.2.3", "65535"}, {true, "", false, 65535, ""}},
        // Taken, with the warning: other computers can reach it.
        {{true, "0.0.0.0", "9001"}, {true, "", true, 9001, webviewtext::Warning}},
        {{true, "::", "9001"}, {true, "", true, 9001, webviewtext::Warning}},
        {{false, "192.0.2.4", "9001"}, {true, "", true, 9001, webviewtext::Warning}},
        // Refused.
        {{true, "localhost", "8734"}, {false, webviewtext::BadAddress, false, 0, webviewtext::BadAddress}},
        {{true, "", "8734"}, {false, webviewtext::BadAddress, false, 0, webviewtext::BadAddress}},
        {{true, "[::1]", "8734"}, {false, webviewtext::BadAddress, false, 0, webviewtext::BadAddress}},
        {{true, "0.0.0.0", "65536"}, {false, webviewtext::BadPort, true, 0, webviewtext::BadPort}},
        {{true, "127.0.0.1", "-1"}, {false, webviewtext::BadPort, false, 0, webviewtext::BadPort}},
        {{true, "127.0.0.1", ""}, {false, webviewtext::BadPort, false, 0, webviewtext::BadPort}},
        {{true, "127.0.0.1", " 80"}, {false, webviewtext::BadPort, false, 0, webviewtext::BadPort}},
        {{true, "127.0.0.1", "80x"}, {false, webviewtext::BadPort, false, 0, webviewtext::BadPort}},
        {{true, "127.0.0.1", "99999999999"}, {false, webviewtext::BadPort, false, 0, webviewtext::BadPort}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.address + " " + c.entry.port);
        EXPECT_EQ(CheckWebViewEntry(c.entry), c.check);
    }
}

// An IPv6 address gets brackets in the message so that its own colons stay apart from the one
// before the port. The entry itself refuses them, as "[::1]" shows above.
TEST(WebViewDialog, BoxesNameTheAddressAndTheReason) {
    EXPECT_EQ(WebViewStartFailed("127.0.0.1", 8734, "Address already in use"),
              (WebViewBox{"The web view can't be served on 127.0.0.1:8734.",
                          "Address already in use"}));
    EXPECT_EQ(WebViewStartFailed("::1", 0, "Permission denied"),
              (WebViewBox{"The web view can't be served on [::1]:0.", "Permission denied"}));
}

TEST(WebViewDialog, KeepsItsControlsApartAndInside) {
    const WebViewDialogLayout& d = WebViewDialog();
    // This list is kept by hand: a control new to the layout is checked only once it is added
    // here.
    const std::vector<const ControlPlace*> controls{
        &d.enable,   &d.addressLabel, &d.address,      &d.portLabel, &d.port,
        &d.warning,  &d.urlLabel,     &d.url,          &d.copy,      &d.newTokens,
        &d.viewToken, &d.tokensNote, &d.firmwareNote, &d.ok,      &d.cancel};
    const Box all{0, 0, d.client.width, d.client.height};
    for (std::size_t i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(all.Contains(controls[i]->box)) << controls[i]->name;
        // Starting at i + 1 compares each pair once, 105 pairs for the 15 controls, and never a
        // control with itself.
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->box.Overlaps(controls[j]->box))
                << controls[i]->name << " and " << controls[j]->name;
    }
    // Each label names the field right of it, on its line.
    for (const auto& [label, field] : {std::pair{&d.addressLabel, &d.address},
                                       std::pair{&d.portLabel, &d.port}}) {
        EXPECT_LT(label->box.Right(), field->box.left) << label->name;
        EXPECT_LT(field->box.top, label->box.Bottom()) << label->name;
    }
    EXPECT_STREQ(d.caption, "Web view");
}

}  // namespace
}  // namespace linamp
