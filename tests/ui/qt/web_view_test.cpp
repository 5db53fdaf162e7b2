// The web view of the Qt program: off, it opens no port; on, it serves the
// state with the token; its dialog shows and applies what the session's rules
// say; a start that fails is a box with the reason.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <future>
#include <thread>

#include "GuiFixture.h"
#include "HttpProbe.h"
#include "ListeningPorts.h"
#include "TempConfigHome.h"
#include "session/WebViewTexts.h"
#include "ui/qt/TWebViewDlg.h"
#include "ui/web/host/WebViewHost.h"

namespace linamp {
namespace {

using test::Eventually;
using test::FormFixture;

// The port in a URL "http://127.0.0.1:PORT/?token=T", and the token.
std::uint16_t UrlPort(const std::string& url) {
    const auto colon = url.find(':', url.find("//"));
    // std::stoi stops at the "/" after the digits, so the rest of the URL needs no cutting off.
    return static_cast<std::uint16_t>(std::stoi(url.substr(colon + 1)));
}
std::string UrlToken(const std::string& url) {
    // 6 is the length of "token=". The rest of the string is taken whole, so the token has to be
    // the last thing in the URL.
    return url.substr(url.find("token=") + 6);
}

// A request from another thread, the window's event loop turning meanwhile:
// the server may need the main thread for its answer.
std::optional<test::HttpReply> RequestServed(std::uint16_t port, std::vector<std::string> headers,
                                             const std::string& target = "/api/state") {
    // The launch policy matters: a deferred task would not start until get(), and the wait below
    // would never see it ready. The lambda copies port, headers and target, so the thread holds no
    // references into the caller.
    auto reply = std::async(std::launch::async, [=] {
        return test::HttpRequest("127.0.0.1", port, "GET", target, headers);
    });
    // A wait of zero seconds only asks whether the reply is there, so this thread stays free to
    // turn the event loop between two looks.
    Eventually([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
               30000);
    // If the 30 seconds ran out, get() still blocks until the request itself gives up. An empty
    // optional means there was no answer, which is why callers assert the reply before reading it.
    return reply.get();
}

// The member is built before a test's body and destroyed after it, so the temporary config home
// outlasts the forms and dialogs made inside the body.
class WebViewTest : public ::testing::Test {
protected:
    test::TempConfigHome home_;  // the token files go to its Kavro folder
};

TEST_F(WebViewTest, OffItOpensNoPortOnItServesTheStateWithTheToken) {
    {
        // This form has a scope of its own because ListeningPorts looks at the whole process: a
        // form still alive later would add its ports to the sets compared below.
        FormFixture f(SerialProfile());
        EXPECT_FALSE(f.form->Web().Listening());
        EXPECT_EQ(test::ListeningPorts(::getpid()), std::set<std::uint16_t>{});
        EXPECT_FALSE(std::filesystem::exists(home_.Root() / "Kavro" / "Linamp_232.web-token"));
    }
    // Both programs go through the same steps. The token file is named after the program, so each
    // pass has to find its own.
    for (const auto* profile : {&SerialProfile(), &UsbProfile()}) {
        SCOPED_TRACE(profile->programName);
        FormFixture f(*profile, nullptr);
        f.settings.values["WebEnabled"] = 1;
        f.settings.values["WebAddress"] = std::string("127.0.0.1");
        // Port 0 lets the kernel pick a free port, so the number to connect to has to come from
        // the URL, not from the settings.
        f.settings.values["WebPort"] = 0;
        f.Restart();
        ASSERT_TRUE(f.form->Web().Listening());
        const std::string url = f.form->Web().Url();
        const std::uint16_t port = UrlPort(url);
        // Exactly one port in the set also shows, on the second pass, that the first program's
        // port is gone.
        EXPECT_EQ(test::ListeningPorts(::getpid()), std::set<std::uint16_t>{port});
        const std::string token = test::ReadToken(
            (home_.Root() / "Kavro" / (std::string(profile->programName) + ".web-token")).string());
        EXPECT_EQ(UrlToken(url), token);

        const auto state = RequestServed(port, {"Authorization: Bearer " + token});
        ASSERT_TRUE(state);
        EXPECT_EQ(state->status, 200) << state->body;
        // JsonMember gives a value as it stands in the JSON, so a string is compared with its
        // quotes.
        EXPECT_EQ(test::JsonMember(state->body, "state"), "\"OFF-LINE\"") << state->body;
        EXPECT_EQ(test::JsonMember(state->body, "role"), "\"control\"");
        const auto refused = RequestServed(port, {"Authorization: Bearer " + std::string(32, '0')});
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 401);
        // Nothing but loopback: the status bar has no warning to give.
        EXPECT_EQ(f.form->PanelText(5), QString());

        // Closing the window has to end the server at once, while the form object still exists; it
        // isn't left to the destructor.
        f.form->close();
        EXPECT_FALSE(f.form->Web().Listening());
        EXPECT_FALSE(test::Accepting("127.0.0.1", port));
    }
}

TEST_F(WebViewTest, AStartThatFailsIsABoxWithTheReason) {
    // The listener is held until the end of the test, so the port is taken when Restart tries to
    // open it.
    const test::HeldLoopbackPort held;
    ASSERT_NE(held.Port(), 0);
    const int port = held.Port();

    FormFixture f(SerialProfile());
    f.settings.values["WebEnabled"] = 1;
    f.settings.values["WebPort"] = port;
    f.Restart();
    EXPECT_FALSE(f.form->Web().Listening());
    // No WebAddress was set here, so the address in the text is the default one.
    const QString expected = QString::fromStdString(
        "The web view can't be served on 127.0.0.1:" + std::to_string(port) + ".");
    // The box may come after Restart has returned, so the event loop has to turn until it shows
    // up.
    ASSERT_TRUE(Eventually([&] {
        for (const auto& box : f.dialogs.boxes)
            if (box.kind == "error" && box.text == expected) return true;
        return false;
    }));
    // The wait above found a box, so back() has an element. It also requires the error to be the
    // last box shown.
    EXPECT_EQ(f.dialogs.boxes.back().caption, QStringLiteral("Linamp_232"));
    EXPECT_FALSE(f.dialogs.boxes.back().informative.isEmpty()) << "the reason under it";
}

// What the dialog works on, without a server.
class FakeControl : public WebViewControl {
public:
    WebViewEntry Entry() const override { return entry; }
    std::string Url() const override { return url; }
    // The URL changes even when an error is set to be returned. An empty string means success,
    // here and in Apply.
    std::string NewTokens(bool withViewToken) override {
        ++newTokens;
        viewTokens.push_back(withViewToken);
        url = "http://127.0.0.1:9001/?token=" + std::string(32, 'b');
        return newTokensError;
    }
    // The entry is recorded before the error is returned, so a failed attempt counts as applied
    // too. The member entry stays as it was, and a later load sees the old values.
    std::string Apply(const WebViewEntry& e) override {
        applied.push_back(e);
        return applyError;
    }
    std::string StatusText() const override { return {}; }

    // Address and port are text, as typed, so an entry can hold input that is no valid address or
    // port.
    WebViewEntry entry{false, "127.0.0.2", "9001"};
    // Empty means that nothing is served, and the dialog then has no URL to offer.
    std::string url;
    int newTokens = 0;
    std::vector<bool> viewTokens;
    std::string newTokensError, applyError;
    std::vector<WebViewEntry> applied;
};

TEST_F(WebViewTest, DialogShowsTheRulesAndAppliesOnlyOnOk) {
    FakeControl control;
    test::FakeDialogs dialogs;
    TWebViewDlg dlg(control, dialogs, "Linamp_USB");
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Web view"));
    EXPECT_EQ(dlg.cbWeb->text(), QStringLiteral("&Serve the web view"));
    dlg.Load();
    EXPECT_FALSE(dlg.cbWeb->isChecked());
    EXPECT_EQ(dlg.edAddress->text(), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(dlg.edPort->text(), QStringLiteral("9001"));
    // Nothing served: no URL to copy, no tokens to renew.
    EXPECT_EQ(dlg.edUrl->text(), QString::fromUtf8(webviewtext::Off));
    EXPECT_TRUE(dlg.edUrl->isReadOnly());
    EXPECT_FALSE(dlg.btnCopy->isEnabled());
    EXPECT_FALSE(dlg.btnNewTokens->isEnabled());
    // Every text whole in this platform's fonts: a wrapped one in its height,
    // the warning at its longest.
    dlg.edAddress->setText("0.0.0.0");
    for (const QLabel* label : dlg.findChildren<QLabel*>()) {
        // Text that wraps needs more height as the label gets narrower; a label without wrapping
        // or text has nothing to measure this way.
        if (!label->wordWrap() || label->text().isEmpty()) continue;
        EXPECT_LE(label->heightForWidth(label->width()), label->height())
            << label->objectName().toStdString();
    }
    for (const QAbstractButton* button : dlg.findChildren<QAbstractButton*>()) {
        // A check box draws its indicator inside the same rectangle as its text, so the indicator
        // and the gap beside it are taken off the room below.
        int room = button->contentsRect().width();
        if (qobject_cast<const QCheckBox*>(button))
            room -= button->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                    button->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        // The "&" marks the shortcut key and isn't drawn, so "&Serve the web view" is measured as
        // "Serve the web view".
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text().remove(u'&')), room)
            << button->objectName().toStdString();
    }

    struct Case {
        const char* address;
        const char* port;
        const char* said;  // under the fields; empty: nothing shown
        bool ok;
    } const cases[]{
        {"0.0.0.0", "9001", webviewtext::Warning, true},
        {"::1", "9001", "", true},
        {"localhost", "9001", webviewtext::BadAddress, false},
        {"192.0.2.9", "70000", webviewtext::BadPort, false},
        {"127.0.0.1", "8734", "", true},
    };
    // One dialog goes through all rows, so a row with an empty text also checks that the message
    // of the row before is cleared and OK enabled again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        dlg.edAddress->setText(c.address);
        dlg.edPort->setText(c.port);
        EXPECT_EQ(dlg.stWarning->text(), QString::fromUtf8(c.said));
        // The dialog isn't on screen here, so isVisible() would be false whatever the label's
        // state. isVisibleTo asks whether the label would show if the dialog did.
        EXPECT_EQ(dlg.stWarning->isVisibleTo(&dlg), *c.said != '\0');
        EXPECT_EQ(dlg.OKBtn->isEnabled(), c.ok);
    }

    // Cancel applies nothing; OK applies what was entered.
    dialogs.onExec = [](QDialog& d) {
        // The callback stands in for the user in the modal dialog, and what it returns is the
        // dialog's result. The cast holds because Run shows no other kind of dialog here.
        auto& w = static_cast<TWebViewDlg&>(d);
        w.cbWeb->setChecked(true);
        w.edPort->setText("0");
        return int(QDialog::Rejected);
    };
    dlg.Run();
    EXPECT_TRUE(control.applied.empty());
    dialogs.onExec = [](QDialog& d) {
        auto& w = static_cast<TWebViewDlg&>(d);
        w.cbWeb->setChecked(true);
        w.edAddress->setText("::1");
        w.edPort->setText("0");
        return int(QDialog::Accepted);
    };
    // Set before Run, because Apply returns it while Run is still at work. Both lines of the text
    // have to reach the box unchanged.
    control.applyError = "The web view can't be served on [::1]:0.\nNo IPv6 here";
    dlg.Run();
    ASSERT_EQ(control.applied.size(), 1u);
    EXPECT_EQ(control.applied[0], (WebViewEntry{true, "::1", "0"}));
    // One box after two runs: the cancelled run showed none.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].kind, QStringLiteral("error"));
    EXPECT_EQ(dialogs.boxes[0].caption, QStringLiteral("Linamp_USB"));
    EXPECT_EQ(dialogs.boxes[0].text.toStdString(), control.applyError);
    // Run loads the settings' values again, not what was last typed.
    EXPECT_EQ(dialogs.shownDialogs, (QStringList{"dlgWebView", "dlgWebView"}));
}

TEST_F(WebViewTest, DialogCopiesTheUrlAndMakesNewTokens) {
    FakeControl control;
    // The control is filled before Load, which is what copies its values into the widgets.
    control.entry = {true, "127.0.0.1", "9001"};
    control.url = "http://127.0.0.1:9001/?token=" + std::string(32, 'a');
    test::FakeDialogs dialogs;
    TWebViewDlg dlg(control, dialogs, "Linamp_232");
    dlg.Load();
    EXPECT_EQ(dlg.edUrl->text().toStdString(), control.url);
    // click() does nothing on a disabled button, so a disabled one would otherwise show up as a
    // puzzling clipboard mismatch.
    ASSERT_TRUE(dlg.btnCopy->isEnabled());
    dlg.btnCopy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), control.url);

    dlg.btnNewTokens->click();
    EXPECT_EQ(control.newTokens, 1);
    // NewTokens changed the fake's URL from the "a" token to the "b" one, so this fails if the
    // dialog doesn't read the URL again after the click.
    EXPECT_EQ(dlg.edUrl->text().toStdString(), control.url) << "the new token's URL";
    EXPECT_TRUE(dialogs.boxes.empty());
    control.newTokensError = "No new tokens: Read-only file system";
    dlg.cbViewToken->setChecked(true);
    dlg.btnNewTokens->click();
    // One flag for each click, in order: the box was unchecked at the first and checked at the
    // second.
    EXPECT_EQ(control.viewTokens, (std::vector<bool>{false, true}));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text.toStdString(), control.newTokensError);
}

TEST_F(WebViewTest, TheViewMenuRunsTheDialogAndItsOkStartsTheWebView) {
    FormFixture f(SerialProfile());
    QAction* action = f.Action("actWebView");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QString::fromUtf8("&Web view\u2026"));
    f.dialogs.onExec = [](QDialog& d) {
        auto& w = static_cast<TWebViewDlg&>(d);
        w.cbWeb->setChecked(true);
        w.edPort->setText("0");
        return int(QDialog::Accepted);
    };
    action->trigger();
    EXPECT_EQ(f.dialogs.shownDialogs, QStringList{"dlgWebView"});
    ASSERT_TRUE(f.form->Web().Listening());
    EXPECT_TRUE(f.form->Settings().webEnabled);
    // The setting keeps the 0 that was entered; the port actually opened appears in the URL alone.
    EXPECT_EQ(f.form->Settings().webPort, 0);
    const std::uint16_t port = UrlPort(f.form->Web().Url());
    EXPECT_TRUE(test::Accepting("127.0.0.1", port));

    // New tokens, a view-only one with them: the old token is shut out.
    const std::string old = UrlToken(f.form->Web().Url());
    ASSERT_EQ(f.form->Web().NewTokens(true), "");
    const std::string control = UrlToken(f.form->Web().Url());
    EXPECT_NE(control, old);
    const std::filesystem::path kavro = home_.Root() / "Kavro";
    EXPECT_EQ(test::ReadToken((kavro / "Linamp_232.web-token").string()), control);
    const std::string view = test::ReadToken((kavro / "Linamp_232.web-view-token").string());
    ASSERT_EQ(view.size(), 32u);
    struct Case {
        std::string token;
        int status;
        const char* role;
    } const cases[]{{old, 401, ""}, {control, 200, "\"control\""}, {view, 200, "\"view\""}};
    // The requests go to the port found before the renewal, so new tokens must take effect without
    // the server moving.
    for (const auto& c : cases) {
        const auto reply = RequestServed(port, {"Authorization: Bearer " + c.token});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status) << c.role;
        // A refused reply has no role to compare; the empty role in that row is just a label for
        // the failure message.
        if (c.status == 200) {
            EXPECT_EQ(test::JsonMember(reply->body, "role"), c.role);
        }
    }
    // Without the view-only one, its file goes.
    ASSERT_EQ(f.form->Web().NewTokens(false), "");
    EXPECT_FALSE(std::filesystem::exists(kavro / "Linamp_232.web-view-token"));

    // Off again: the port closes, and the choice is kept for the next start.
    f.dialogs.onExec = [](QDialog& d) {
        static_cast<TWebViewDlg&>(d).cbWeb->setChecked(false);
        return int(QDialog::Accepted);
    };
    action->trigger();
    EXPECT_FALSE(f.form->Web().Listening());
    EXPECT_FALSE(test::Accepting("127.0.0.1", port));
    f.form->close();
    // std::get throws if the setting holds another type, so this checks the stored type as well as
    // the value.
    EXPECT_EQ(std::get<std::int32_t>(f.settings.values["WebEnabled"]), 0);
    EXPECT_EQ(std::get<std::int32_t>(f.settings.values["WebPort"]), 0);
}

}  // namespace
}  // namespace linamp
