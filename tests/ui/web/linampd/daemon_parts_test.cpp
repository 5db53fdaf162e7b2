/*
 * Checks the building blocks of linampd one at a time inside the test process: reading the command
 * line, deciding when to connect again, standing in for a user interface with nobody there, and
 * waiting for work or a signal. Command lines go through one helper that captures both output
 * streams. The reconnect rules are fed invented times, so that test never sleeps. The loop test is
 * the one that uses a real thread and real signals, raised against the test program itself, so a
 * loop has to exist whenever a signal is sent.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <thread>
#include <vector>

#include "ui/web/linampd/DaemonLoop.h"
#include "ui/web/linampd/DaemonOptions.h"
#include "ui/web/linampd/DaemonView.h"
#include "ui/web/linampd/Reconnect.h"

namespace linamp {
namespace {

// Options are empty when the program should end at once, and status is then its exit status: 0
// after help or version, 2 after a mistake.
struct Parsed {
    int status;
    std::optional<DaemonOptions> options;
    std::string out, err;
};

// The vector is taken by value because the program's name is put in front, where argv[0] belongs.
// No null pointer follows the last argument, so the reader has to go by the count.
Parsed Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "linampd");
    std::ostringstream out, err;
    const DaemonCommandLine c =
        ReadDaemonCommandLine(static_cast<int>(args.size()), args.data(), out, err);
    return {c.status, c.options, out.str(), err.str()};
}

TEST(DaemonCommandLine, TakesTheLinkAndTheListenPoint) {
    // An empty address or port means that the line didn't give one, which differs from port 0, a
    // value that can be asked for. The rows take in the limits, COM 256 and ports 0 and 65535, and
    // show that "[::1]:9001" yields the address without its brackets. Certificate and key default
    // to empty, so most rows leave them out.
    struct Case {
        std::vector<const char*> args;
        LinkKind link;
        int com;
        const char* usb;
        bool simulated;
        std::optional<std::string> address;
        std::optional<std::uint16_t> port;
        const char* cert = "";
        const char* key = "";
    } const cases[]{
        {{"--serial", "9"}, LinkKind::Serial, 9, "", false, std::nullopt, std::nullopt},
        {{"--serial", "256", "--listen", "0.0.0.0:0"}, LinkKind::Serial, 256, "", false,
         "0.0.0.0", 0},
        {{"--listen", "[::1]:9001", "--usb", "DEMO0001", "--simulated-usb"}, LinkKind::Usb, 0,
         "DEMO0001", true, "::1", 9001},
        {{"--usb", "A B", "--listen", "127.0.0.1:65535"}, LinkKind::Usb, 0, "A B", false,
         "127.0.0.1", 65535},
        {{"--serial", "2", "--tls-key", "k.pem", "--tls-cert", "c.pem"}, LinkKind::Serial, 2, "",
         false, std::nullopt, std::nullopt, "c.pem", "k.pem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Parsed p = Parse(c.args);
        // Has to be an assertion that stops the test, as the lines below dereference the options.
        ASSERT_TRUE(p.options) << p.err;
        EXPECT_EQ(p.options->link, c.link);
        EXPECT_EQ(p.options->comPort, c.com);
        EXPECT_EQ(p.options->usbId, c.usb);
        EXPECT_EQ(p.options->simulatedUsb, c.simulated);
        EXPECT_EQ(p.options->address, c.address);
        EXPECT_EQ(p.options->port, c.port);
        EXPECT_EQ(p.options->certFile, c.cert);
        EXPECT_EQ(p.options->keyFile, c.key);
        EXPECT_EQ(p.err, "");
    }
}

TEST(DaemonCommandLine, RefusesMistakesWithStatus2) {
    struct Case {
        std::vector<const char*> args;
        const char* said;  // in the one line on standard error
    } const cases[]{
        {{}, "give one of --serial N and --usb ID"},
        {{"--serial", "1", "--usb", "X"}, "give one of --serial N and --usb ID"},
        {{"--serial"}, "option '--serial' needs a value"},
        {{"--serial", "0"}, "--serial needs a COM port number from 1 to 256"},
        {{"--serial", "257"}, "--serial needs a COM port number from 1 to 256"},
        {{"--serial", "7x"}, "--serial needs a COM port number"},
        {{"--usb", ""}, "--usb needs an ID string of 1 to 31 characters"},
        {{"--usb", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456"}, "--usb needs an ID string"},
        {{"--serial", "1", "--simulated-usb"}, "--simulated-usb goes with --usb"},
        {{"--serial", "1", "--listen", "localhost:8734"}, "--listen needs ADDRESS:PORT"},
        {{"--serial", "1", "--listen", "::1:8734"}, "--listen needs ADDRESS:PORT"},
        {{"--serial", "1", "--listen", "[127.0.0.1]:8734"}, "--listen needs ADDRESS:PORT"},
        {{"--serial", "1", "--listen", "127.0.0.1:65536"}, "--listen needs ADDRESS:PORT"},
        {{"--serial", "1", "--listen", "127.0.0.1"}, "--listen needs ADDRESS:PORT"},
        {{"--serial", "1", "--listen", "127.0.0.1:"}, "--listen needs ADDRESS:PORT"},
        {{"--serial", "1", "--port", "1"}, "unknown option '--port'"},
        {{"--serial", "1", "--tls-cert", "c.pem"}, "give both --tls-cert FILE and --tls-key FILE"},
        {{"--serial", "1", "--tls-key", "k.pem"}, "give both --tls-cert FILE and --tls-key FILE"},
        {{"--serial", "1", "--tls-key", ""}, "--tls-key needs a file name"},
        {{"--serial", "1", "extra"}, "unexpected argument 'extra'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Parsed p = Parse(c.args);
        EXPECT_FALSE(p.options);
        EXPECT_EQ(p.status, 2);
        // Searched for, not compared whole, because some rows give just the start of the message.
        EXPECT_NE(p.err.find(std::string("linampd: ") + c.said), std::string::npos) << p.err;
        EXPECT_NE(p.err.find("Try 'linampd --help'"), std::string::npos);
        EXPECT_EQ(p.out, "");
    }
}

TEST(DaemonCommandLine, AnswersHelpAndVersion) {
    for (const char* arg : {"--help", "-h", "--version"}) {
        // The unknown option after the argument would be a mistake with status 2 by itself, so
        // status 0 shows that help and version win over it.
        SCOPED_TRACE(arg);
        // Answered whatever else stands on the line.
        const Parsed p = Parse({"--serial", "1", arg, "--bogus"});
        EXPECT_EQ(p.status, 0);
        EXPECT_FALSE(p.options);
        EXPECT_EQ(p.err, "");
        // rfind with position 0 can match at the very start alone, so this means "begins with".
        // "-h" expects the same usage text as "--help".
        EXPECT_EQ(p.out.rfind(std::string(arg) == "--version" ? "linampd " : "Usage: linampd", 0),
                  0u)
            << p.out;
    }
    EXPECT_NE(Parse({"--help"}).out.find("linampd.web-token"), std::string::npos);
}

// A sequence of observed states and, for each, whether a connect is due and
// what is logged.
TEST(Reconnect, ConnectsAtOnceThenBacksOffAndStartsOverOnline) {
    using S = ConnectionState;
    using namespace std::chrono_literals;
    // The first wait is 100 ms and the ceiling 400 ms, so the waits run 100, 200, 400 and then
    // stay at 400.
    const Reconnect::Timing timing{100ms, 400ms};
    // The due time is absolute and counted from the moment the failure is seen. It is empty while
    // no connect is waiting for its time.
    struct Row {
        S state;
        std::chrono::milliseconds at;
        bool connect;
        const char* log;
        std::optional<std::chrono::milliseconds> due;  // after the row
    };
    // Traced: a failure seen at 50 is due at 150, one at 200 waits twice as long until 400, one at
    // 401 waits until 801. The failure at 900 is due at 1300, not 1700, because of the ceiling.
    // After the loss at 2000 the wait is 100 again.
    const std::vector<Row> rows{
        {S::Offline, 0ms, true, "connecting: COM9", std::nullopt},
        {S::Connecting, 1ms, false, "", std::nullopt},
        // The connect failed: the first back-off.
        {S::Offline, 50ms, false, "", 150ms},
        {S::Offline, 149ms, false, "", 150ms},
        {S::Offline, 150ms, true, "", std::nullopt},
        {S::Connecting, 151ms, false, "", std::nullopt},
        {S::Offline, 200ms, false, "", 400ms},  // doubled
        {S::Offline, 400ms, true, "", std::nullopt},
        {S::Offline, 401ms, false, "", 801ms},  // refused at once: counts as failed
        {S::Offline, 801ms, true, "", std::nullopt},
        {S::Connecting, 802ms, false, "", std::nullopt},
        {S::Offline, 900ms, false, "", 1300ms},  // at the ceiling
        {S::Offline, 1300ms, true, "", std::nullopt},
        {S::Connecting, 1301ms, false, "", std::nullopt},
        {S::Online, 1302ms, false, "online: COM9", std::nullopt},
        {S::Pulsing, 1400ms, false, "", std::nullopt},
        {S::Online, 1500ms, false, "", std::nullopt},
        // A link loss: said once, and the back-off starts over.
        {S::Offline, 2000ms, false,
         "offline: connecting again by itself until the amplifier answers", 2100ms},
        {S::Offline, 2050ms, false, "", 2100ms},
        {S::Offline, 2100ms, true, "", std::nullopt},
        {S::Connecting, 2101ms, false, "", std::nullopt},
        {S::Closing, 2200ms, false, "", std::nullopt},
    };
    // One object sees all the rows in order, since each answer depends on the states before it. A
    // row added in the middle shifts what later rows must expect.
    Reconnect reconnect(timing);
    // Time is counted from the clock's epoch and passed in, so the real clock plays no part.
    const Reconnect::Clock::time_point zero{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << " at " << r.at.count() << " ms");
        const Reconnect::Step step = reconnect.Observe(r.state, zero + r.at, "COM9");
        EXPECT_EQ(step.connect, r.connect);
        EXPECT_EQ(step.log, r.log);
        if (r.due)
            EXPECT_EQ(reconnect.Due(), zero + *r.due);
        else
            EXPECT_FALSE(reconnect.Due());
    }
}

TEST(DaemonView, BoxesAreLogLinesAndNoticesSaidOnceQuestionsAnsweredNo) {
    std::vector<std::string> logged, notices;
    // The view has two outlets, the log and the notices. Both are collected so that the test can
    // tell what goes to which.
    DaemonView view([&](const std::string& l) { logged.push_back(l); },
                    [&](const std::string& n) { notices.push_back(n); });
    // The text is put on one line: the line breaks become " / " and the detail follows in
    // brackets. The second, identical call has to leave no trace in either list.
    view.ShowBox(BoxKind::Error, "Device not found  #42\n\nTry again.", "No such file");
    view.ShowBox(BoxKind::Error, "Device not found  #42\n\nTry again.", "No such file");
    view.ShowBox(BoxKind::Information, "Done.", {});
    view.ShowBox(BoxKind::Information, "Done.", {});
    // After this the same text counts as new, so three calls with "Done." give two lines.
    view.ForgetLastBox();
    view.ShowBox(BoxKind::Information, "Done.", {});
    // The question leaves a line in the log but no notice, while the file dialogs below answer
    // with an empty name and leave neither.
    EXPECT_FALSE(view.AskYesNo("Do you wish to switch the ORVANT linear off?"));
    EXPECT_EQ(view.AskOpenFile("Firmware", "*.pk1"), "");
    EXPECT_EQ(view.AskSaveFile("Still image", "*.bmp", "bmp"), "");
    const std::vector<std::string> expectedLog{
        "error: Device not found  #42 / Try again. (No such file)", "Done.", "Done.",
        "Do you wish to switch the ORVANT linear off? No: nobody is there to answer"};
    EXPECT_EQ(logged, expectedLog);
    const std::vector<std::string> expectedNotices{"Device not found  #42 / Try again. (No such file)",
                                                   "Done.", "Done."};
    EXPECT_EQ(notices, expectedNotices);

    // Jobs for later run in order, those they queue too.
    std::vector<int> ran;
    // The inner job is queued while the outer one runs, by which time job 2 is already waiting.
    // That makes the order 1, 2, 3.
    view.Later([&] {
        ran.push_back(1);
        view.Later([&] { ran.push_back(3); });
    });
    view.Later([&] { ran.push_back(2); });
    EXPECT_TRUE(view.LaterPending());
    // The count includes the job added during the run, so one call empties the queue.
    EXPECT_EQ(view.RunLater(), 3u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(view.LaterPending());
}

TEST(DaemonLoop, WakesForAHandOffAndEndsOnSigtermAndSigint) {
    // Each pass builds a new queue and loop, as a loop that has ended stays ended. The second pass
    // therefore also shows that the signals can be taken over again.
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        // Declared before the loop, which refers to it, and so destroyed after it.
        MainThreadQueue queue;
        DaemonLoop loop(queue);
        bool ran = false;
        std::thread worker([&] { queue.Synchronize([&] { ran = true; }); });
        // No deadline: only the worker's hand-off can end this wait.
        while (!ran) ASSERT_TRUE(loop.Wait(std::nullopt));
        // A thread that is still joinable when destroyed ends the whole program, so the join comes
        // before the end of the pass.
        worker.join();
        // The signal is sent before Wait is entered, so the loop has to remember it and not just
        // notice one that arrives during a wait.
        ASSERT_EQ(::raise(sig), 0);
        EXPECT_FALSE(loop.Wait(std::nullopt));
        EXPECT_TRUE(loop.EndRequested());
        EXPECT_EQ(loop.EndSignal(), sig);
        EXPECT_FALSE(loop.Wait(Reconnect::Clock::now()));  // stays ended
    }
    // Given back: the default action would end this test program.
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace linamp
