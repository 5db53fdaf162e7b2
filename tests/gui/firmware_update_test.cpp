// The Firmware update command end to end: Linamp_232 on the real serial
// link against the simulator program over a pseudo-terminal, and the
// Linamp_USB time-outs on a scripted link.
#include <QAction>
#include <QEvent>
#include <fstream>
#include <gtest/gtest.h>

#include "GuiFixture.h"
#include "SimProcess.h"
#include "core/programs/SerialProgramLink.h"
#include "firmware/FirmwareUpdate.h"
#include "firmware/PackageKey.h"
#include "firmware/PackageWriter.h"

namespace linamp {
namespace {

using test::Eventually;
using test::FormFixture;
using test::Settle;
using test::SimProcess;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kCom = 9;

// Reads the texts the window draws into rows 3 and 4, at every paint.
class DisplayTexts : public QObject {
public:
    explicit DisplayTexts(TForm1& form) : form_(form) {
        LcdBitmap probe;
        probe.SetColors(0xFFFFFF, 0);
        for (int c = 32; c < 127; ++c) {
            probe.DrawCell(0, 0, kTextStyle, static_cast<std::uint8_t>(c));
            glyphs_.emplace(Cell(probe, 0, 0), static_cast<char>(c));
        }
        form.DisplayArea()->installEventFilter(this);
    }

    // The update's texts, in the order drawn.
    std::vector<std::string> texts;
    std::function<void(const std::string&)> onText;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint || !form_.Bitmap()) return false;
        const auto row3 = Row(3), row4 = Row(4);
        if (!row3) return false;
        std::string text = *row3;
        if (row4 && *row4 != std::string(40, ' ')) text += "\n" + *row4;
        const bool ours = text.find("FIRMWARE") != std::string::npos ||
                          text.find("PACKAGE") != std::string::npos;
        if (ours && (texts.empty() || texts.back() != text)) {
            texts.push_back(text);
            if (onText) onText(text);
        }
        return false;
    }

private:
    static std::string Cell(const LcdBitmap& b, int column, int row) {
        std::string bits;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 6; ++x) {
                const std::uint8_t* p = b.Row(2 + 8 * row + y) + (2 + 6 * column + x) * 3;
                bits += Rgb(p[2], p[1], p[0]) == b.CurrentForeColor() ? '#' : '.';
            }
        return bits;
    }
    std::optional<std::string> Row(int row) const {
        std::string text;
        for (int c = 0; c < 40; ++c) {
            const auto it = glyphs_.find(Cell(*form_.Bitmap(), c, row));
            if (it == glyphs_.end()) return std::nullopt;
            text += it->second;
        }
        return text;
    }

    TForm1& form_;
    std::map<std::string, char> glyphs_;
};

std::vector<std::string> SuccessTexts(std::vector<int> percents) {
    std::vector<std::string> t{kTextValidation, kTextStarting};
    for (int p : percents) t.push_back(ProgressText(p));
    t.push_back(kTextSuccess);
    return t;
}

class FirmwareOverPty : public ::testing::Test {
protected:
    void SetUp() override {
        config_ = fs::temp_directory_path() / ("linamp_fw_" + std::to_string(::getpid()) + "_" +
                                               std::to_string(counter_++));
        fs::create_directories(config_);
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_.string()));
        log_ = config_ / "frames.log";
    }
    void TearDown() override {
        texts_.reset();
        fixture_.reset();
        sim_.reset();
        std::error_code ec;
        fs::remove_all(config_, ec);
    }

    void StartSim(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--pty", "--com", std::to_string(kCom), "--log", log_.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        sim_ = std::make_unique<SimProcess>(args, config_);
        ASSERT_FALSE(sim_->LineStartingWith("com: ").empty());
    }

    // Online, polling, and the update allowed.
    FormFixture& Online(std::chrono::milliseconds identificationWait = 20ms) {
        fixture_ = std::make_unique<FormFixture>(SerialProfile(), &link_, identificationWait);
        fixture_->form->Settings.comId = kCom;
        fixture_->form->show();
        texts_ = std::make_unique<DisplayTexts>(*fixture_->form);
        EXPECT_TRUE(fixture_->Connect());
        EXPECT_TRUE(Eventually([&] { return fixture_->form->actLoadUpdate->isEnabled(); }));
        return *fixture_;
    }

    std::string Package(int blocks, std::optional<std::uint8_t> scrambleKey = {}) {
        PackageLayout layout;
        std::vector<std::uint8_t> image(static_cast<std::size_t>(blocks) * kBlockDataSize - 100);
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 31 + blocks);
        layout.blocks = SplitImage(image, 0x41);
        if (scrambleKey) layout.magic = ScrambledMagic(*scrambleKey ^ kPackageKeyConstant);
        const std::string path = (config_ / ("fw" + std::to_string(blocks) + ".pk1")).string();
        std::string error;
        EXPECT_TRUE(WriteFileBytes(path, EncodePackage(layout), &error)) << error;
        return path;
    }

    // Runs the command with path picked in the dialog; returns once the
    // update is over and polling runs again.
    void Update(FormFixture& f, const std::string& path) {
        texts_->texts.clear();
        f.dialogs.openFile = QString::fromStdString(path);
        f.form->actLoadUpdate->trigger();
        ASSERT_TRUE(Eventually(
            [&] {
                return f.form->Controller().State() != ConnectionState::Updating &&
                       !f.form->WorkerRunning();
            },
            20000));
    }

    std::vector<std::string> Logged() {
        std::ifstream in(log_);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            const auto at = line.find(' ');
            if (at != std::string::npos && line.find("query") == std::string::npos)
                out.push_back(line.substr(at + 1));
        }
        return out;
    }
    int Logged(const std::string& prefix) {
        int n = 0;
        for (const auto& l : Logged()) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    double LoggedAt(const std::string& prefix) {
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            if (line.find(prefix) != std::string::npos) return std::stod(line);
        return -1;
    }

    static inline int counter_ = 0;
    fs::path config_, log_;
    std::unique_ptr<SimProcess> sim_;
    SerialProgramLink link_;
    std::unique_ptr<FormFixture> fixture_;
    std::unique_ptr<DisplayTexts> texts_;
};

TEST_F(FirmwareOverPty, PackagesOf1_3And7BlocksShowEveryStepAndTheAmplifierRunsThem) {
    StartSim();
    FormFixture& f = Online();
    const std::vector<std::pair<int, std::vector<int>>> cases{
        {1, {100}}, {3, {33, 66, 99}}, {7, {14, 28, 42, 57, 71, 85, 99}}};
    int update = 0;
    for (const auto& [blocks, percents] : cases) {
        SCOPED_TRACE(blocks);
        // Scrambled for the amplifier's key; the first one plain.
        const std::string path =
            Package(blocks, blocks == 1 ? std::nullopt : std::optional(kDefaultPackageKey));
        std::ofstream(log_, std::ios::trunc).close();
        Update(f, path);
        EXPECT_EQ(texts_->texts, SuccessTexts(percents));
        EXPECT_TRUE(f.dialogs.boxes.empty());
        sim_->Say("firmware");
        const std::string firmware = sim_->LineStartingWith("firmware: ");
        EXPECT_EQ(firmware.rfind("firmware: update " + std::to_string(++update) + ": " +
                                      std::to_string(blocks) + " block",
                                  0),
                  0u)
            << firmware;
        std::vector<std::string> expected{"command 64 update requested",
                                          "command 81 identification request",
                                          "command 66 transfer start"};
        const auto logged = Logged();
        ASSERT_GE(logged.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(logged.begin(), logged.begin() + 3), expected);
        EXPECT_EQ(Logged("block-header tag 41 ok"), blocks);
        EXPECT_EQ(Logged("block-data"), blocks);
        EXPECT_EQ(Logged("command CF end of blocks"), 1);
        EXPECT_EQ(Logged("command 67 transfer close"), 1);
        // Polling again; the rebooted amplifier lets the next update start.
        EXPECT_NE(f.form->PollThread(), nullptr);
        ASSERT_TRUE(Eventually([&] { return f.form->actLoadUpdate->isEnabled(); }, 10000));
    }
    EXPECT_EQ(f.dialogs.fileTitles.front(), "Open Package file");
    EXPECT_EQ(f.dialogs.fileFilters.front(), "Package file (.pk1) (*.pk1)");
}

TEST_F(FirmwareOverPty, RefusalsEndInTheBoxThen101AndPollingGoesOn) {
    StartSim();
    FormFixture& f = Online();
    const std::string path = Package(2);
    struct Case {
        const char* fault;
        int starts, headers, datas;
    } const cases[]{{"refuse-acks", 10, 0, 0}, {"wrong-confirm", 1, 1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        f.dialogs.boxes.clear();
        sim_->Say(std::string("fault ") + c.fault);
        ASSERT_EQ(sim_->LineStartingWith("ok"), "ok");
        std::ofstream(log_, std::ios::trunc).close();
        Update(f, path);
        sim_->Say("fault none");
        EXPECT_EQ(Logged("command 66 transfer start"), c.starts);
        EXPECT_EQ(Logged("block-header"), c.headers);
        EXPECT_EQ(Logged("block-data"), c.datas);
        EXPECT_EQ(Logged().back(), "command 65 normal operation");
        EXPECT_EQ(texts_->texts.back(), kTextFailed);
        ASSERT_EQ(f.dialogs.boxes.size(), 1u);
        EXPECT_EQ(f.dialogs.boxes[0].caption, "Linamp_232");
        EXPECT_EQ(f.dialogs.boxes[0].text.toStdString(),
                  "Data consistency check failed while processing file:\n  " + path);
        EXPECT_TRUE(f.form->IsOnline);
        EXPECT_NE(f.form->PollThread(), nullptr);
        EXPECT_TRUE(f.form->Key(FrontKey::Operate)->isEnabled());
    }
}

TEST_F(FirmwareOverPty, AHangUpMidTransferInterruptsThenPollingReportsTheLoss) {
    StartSim();
    FormFixture& f = Online();
    // The line goes dead while the worker waits for the first progress text.
    texts_->onText = [&](const std::string& text) {
        if (text != ProgressText(14)) return;
        sim_->Say("fault hangup");
        EXPECT_FALSE(sim_->LineStartingWith("pty: ").empty());
    };
    Update(f, Package(7));
    ASSERT_GE(texts_->texts.size(), 2u);
    EXPECT_EQ(texts_->texts.back(), kTextInterrupted);
    ASSERT_TRUE(Eventually([&] { return f.dialogs.boxes.size() >= 2; }));
    EXPECT_TRUE(f.dialogs.boxes[0].text.startsWith("FATAL ERROR ON SERIAL LINK...  #["));
    // The port dialog follows the update's box; polling started again finds
    // the line dead and ends the connection with its own box.
    EXPECT_EQ(f.dialogs.shownDialogs, QStringList{"dlgCom"});
    EXPECT_TRUE(f.dialogs.boxes[1].text.startsWith("FATAL ERROR ON SERIAL LINK...  #["));
    EXPECT_FALSE(f.form->IsOnline);
    EXPECT_TRUE(f.form->actOpen->isEnabled());
    EXPECT_EQ(Logged("command 65 normal operation"), 1);  // the connect's only
}

TEST_F(FirmwareOverPty, WithoutAnIdentificationReplyTheDefaultKeyHoldsAfterTheWait) {
    StartSim({"--key", "0x11"});
    FormFixture& f = Online(300ms);
    const std::string path = Package(1, kDefaultPackageKey);

    // The amplifier names its key: a package for the default one is refused.
    Update(f, path);
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].text.toStdString(),
              "Authentication failed while processing file:\n  " + path);

    sim_->Say("fault silent-ident");
    ASSERT_EQ(sim_->LineStartingWith("ok"), "ok");
    std::ofstream(log_, std::ios::trunc).close();
    f.dialogs.boxes.clear();
    Update(f, path);
    EXPECT_TRUE(f.dialogs.boxes.empty());
    EXPECT_EQ(texts_->texts.back(), kTextSuccess);
    // The start request only after the wait.
    EXPECT_GE(LoggedAt("transfer start") - LoggedAt("identification request"), 0.3);
}

TEST_F(FirmwareOverPty, ACancelledDialogSends100Then101AndPollingGoesOn) {
    StartSim();
    FormFixture& f = Online();
    const auto poll = f.form->PollThread();
    std::ofstream(log_, std::ios::trunc).close();
    f.dialogs.openFile.clear();
    f.form->actLoadUpdate->trigger();
    const std::vector<std::string> expected{"command 64 update requested",
                                            "command 65 normal operation"};
    EXPECT_TRUE(Eventually([&] { return Logged().size() >= 2; }));
    EXPECT_EQ(Logged(), expected);
    EXPECT_EQ(f.form->PollThread(), poll);
    const auto queries = [&] {
        std::ifstream in(log_);
        int n = 0;
        for (std::string line; std::getline(in, line);) n += line.find("query") != std::string::npos;
        return n;
    };
    const int before = queries();
    EXPECT_TRUE(Eventually([&] { return queries() > before + 2; }));
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

// Linamp_USB: the 3000 ms time-outs are set, checked, before anything starts.
TEST(FirmwareUpdateUsb, ATimeoutFailureStartsNothing) {
    FormFixture f(UsbProfile());
    f.link().OfferTimeouts(status::IoError);
    const std::vector<std::uint8_t> screen(kScreenDataSize, 0);
    f.AnswerQueries([&] { return BuildResponseFrame(0xF8, screen); });
    f.form->show();
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->actLoadUpdate->isEnabled(); }));
    f.dialogs.openFile = "/nowhere/fw.pk1";
    f.form->actLoadUpdate->trigger();

    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].text, "FATAL ERROR ON USB LINK...  #[1312]");
    EXPECT_EQ(f.dialogs.boxes[0].caption, "Linamp_USB");
    EXPECT_EQ(f.form->Controller().State(), ConnectionState::Online);
    EXPECT_EQ(f.form->PollThread(), nullptr);
    EXPECT_FALSE(f.form->WorkerRunning());
    EXPECT_FALSE(f.form->actLoadUpdate->isEnabled());
    EXPECT_TRUE(f.form->actClose->isEnabled());
    const auto calls = f.link().Calls();
    const auto last = std::find_if(calls.rbegin(), calls.rend(),
                                   [](const auto& c) { return c.op == "SetTimeouts"; });
    ASSERT_NE(last, calls.rend());
    EXPECT_EQ(last->arg, 3000u);
}

}  // namespace
}  // namespace linamp
