// Long runs, by hand (scripts/soak), not in CI: Linamp_232's main window on
// the real serial link against the simulator program, connected and
// disconnected, and the ON key pulsed, many times over. A sanitizer build
// reports what leaks or races; the resident size at the start and the end
// shows what grows without leaking.
#include <gtest/gtest.h>

#include <QAction>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "SimFixture.h"
#include "ui/qt/keypad/TKeyForm.h"

namespace linamp {
namespace {

using test::Eventually;
using test::SimFixture;
using test::Transport;

int Count(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text ? std::atoi(text) : fallback;
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

class WindowSoak : public ::testing::Test {
protected:
    void SetUp() override {
        sim_.StartSim();
        // A short ON pulse: what is soaked is the terminal's side of it.
        SimFixture::WindowOptions options;
        options.pulseLength = std::chrono::milliseconds(20);
        fixture_ = &sim_.Window(std::move(options));
    }

    // Online, and a poll answered since `since` (a new poll thread's first).
    bool Polled(const std::shared_ptr<TExecThread>& since = nullptr) {
        TForm1& form = *fixture_->form;
        return Eventually([&] {
            return form.Session().IsOnline() && form.Session().PollThread() && form.Session().PollThread() != since &&
                   form.KeyForm->stON->Lit();
        });
    }

    void Report(const char* what, int done, long startKb) {
        std::cout << what << ": " << done << " done, RSS " << startKb << " kB at the start, "
                  << ResidentKb() << " kB at the end" << std::endl;
    }

    SimFixture sim_{Transport::Pty};
    test::FormFixture* fixture_ = nullptr;
};

TEST_F(WindowSoak, ConnectAndDisconnect) {
    TForm1& form = *fixture_->form;
    const int cycles = Count("SOAK_CYCLES", 1000);
    long startKb = 0;
    for (int i = 0; i < cycles; ++i) {
        ASSERT_TRUE(fixture_->Connect()) << "cycle " << i;
        ASSERT_TRUE(Polled()) << "cycle " << i;
        form.actClose->trigger();
        ASSERT_TRUE(Eventually([&] { return !form.Session().IsOnline() && !form.KeyForm->stON->Lit(); }))
            << "cycle " << i;
        ASSERT_EQ(form.Session().Controller().LiveThreads(), 0u) << "cycle " << i;
        if (i == 0) startKb = ResidentKb();
    }
    EXPECT_TRUE(fixture_->dialogs.boxes.empty());
    Report("connect/disconnect cycles", cycles, startKb);
}

TEST_F(WindowSoak, OnPulses) {
    TForm1& form = *fixture_->form;
    const int pulses = Count("SOAK_PULSES", 1000);
    ASSERT_TRUE(fixture_->Connect());
    ASSERT_TRUE(Polled());
    const long startKb = ResidentKb();
    for (int i = 0; i < pulses; ++i) {
        const auto before = form.Session().PollThread();
        form.Key(FrontKey::On)->trigger();
        ASSERT_TRUE(Polled(before)) << "pulse " << i;
    }
    EXPECT_TRUE(fixture_->dialogs.boxes.empty());
    Report("ON pulses", pulses, startKb);
    form.actClose->trigger();
}

}  // namespace
}  // namespace linamp
