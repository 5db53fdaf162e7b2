/*
 * Runs simulator processes and a main window against each other inside one temporary folder. The
 * constructor points the environment at that folder, StartSim launches a child and waits for the
 * address it announces, and for the network transports that address, or ser2net's, becomes a port
 * entry. Window then builds the link, the form on it and the recorder of display texts. Console
 * needs a started simulator; RunUpdate and CloseWindow need a window.
 */
#include "SimFixture.h"

#include <sys/stat.h>

#include <fstream>

#include "ui/qt/programs/SerialProgramLink.h"
#include "ui/qt/programs/UsbProgramLink.h"
#include "firmware/PackageKey.h"
#include "firmware/PackageWriter.h"
#include "link/usb/SimFtdiApi.h"

namespace linamp::test {

namespace fs = std::filesystem;

std::string ScreenRow(const ScreenFrame& frame, int row) {
    std::string text;
    for (int c = 0; c < 40; ++c) {
        const std::uint8_t code = frame.Character(row, c);
        // Screen codes are ASCII less 32: code 0 is a space and 33 gives 65, 'A'. From 96 on, '#'
        // keeps the row at one char per column.
        text += code < 96 ? static_cast<char>(code + 32) : '#';
    }
    return text;
}

SimFixture::SimFixture(Transport transport) : transport_(transport) {
    // The process ID separates test programs running at the same time, the counter the fixtures
    // within one of them.
    home_ = fs::temp_directory_path() /
            ("linamp_sim_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    fs::create_directories(home_);
    ::chmod(home_.c_str(), 0700);  // a runtime folder must be private
    // Where the terminal looks for comN and for the simulated devices'
    // sockets; the simulators inherit both.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home_.string()));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(home_.string()));
}

SimFixture::~SimFixture() {
    // Each object goes before the one it uses: the texts were built on the form, and the form
    // holds a bare pointer to the link.
    texts_.reset();
    window_.reset();
    link_.reset();
    ser2net_.reset();
    sims_.clear();
    std::error_code ec;
    fs::remove_all(home_, ec);
}

const ProgramProfile& SimFixture::Profile() const {
    return transport_ == Transport::Usb ? UsbProfile() : SerialProfile();
}

void SimFixture::WriteNetworkEntry(const std::string& hostPort) {
    const fs::path ports = home_ / "Kavro" / "ports";
    fs::create_directories(ports);
    std::ofstream(ports / ("com" + std::to_string(kCom))) << "rfc2217://" << hostPort << "\n";
}

SimProcess& SimFixture::StartSim(std::vector<std::string> extra, const std::string& serial) {
    std::vector<std::string> args;
    std::string announced;  // the line is ready once this is printed
    switch (transport_) {
    case Transport::Pty:
        args = {"--pty", "--com", std::to_string(kCom)};
        announced = "com: ";
        break;
    case Transport::Usb:
        args = {"--usb", serial};
        announced = "usb: ";
        break;
    case Transport::Rfc2217:
        // Port 0 leaves the choice to the system; the real port is known only from the announced
        // line.
        args = {"--rfc2217", "127.0.0.1:0"};
        announced = "rfc2217: ";
        break;
    case Transport::Ser2net:
        args = {"--pty"};
        announced = "pty: ";
        break;
    }
    args.insert(args.end(), {"--log", LogOf(serial).string()});
    args.insert(args.end(), extra.begin(), extra.end());
    // Given a folder, SimProcess does not remove it when it ends, so the log and port entries last
    // as long as the fixture.
    sims_.push_back(std::make_unique<SimProcess>(args, home_));
    const std::string line = sims_.back()->LineStartingWith(announced);
    EXPECT_FALSE(line.empty());
    // The line is empty if the wait failed, and substr past its end would throw. The clamp yields
    // an empty value, so the test reports the failed expectation instead.
    const std::string value = line.substr(std::min(line.size(), announced.size()));
    if (transport_ == Transport::Rfc2217) WriteNetworkEntry(value);
    if (transport_ == Transport::Ser2net) {
        // The value is the pty's path, which ser2net serves as its device, so the simulator has to
        // be up first.
        ser2net_ = std::make_unique<Ser2netProcess>(home_, value);
        EXPECT_TRUE(ser2net_->Start()) << "ser2net did not start";
        WriteNetworkEntry("127.0.0.1:" + std::to_string(ser2net_->Port()));
    }
    // The reference survives later StartSim calls: the vector holds pointers, and its growth does
    // not move the processes.
    return *sims_.back();
}

std::string SimFixture::Console(const std::string& command, const std::string& answer) {
    Sim().Say(command);
    // Other output is passed over. Line() gives "" when its patience runs out, which ends the
    // loop; the patience starts anew for each line.
    for (std::string line = Sim().Line(); !line.empty(); line = Sim().Line())
        if (line.starts_with(answer) || line.starts_with("error: ")) return line;
    return "";
}

void SimFixture::StopSims() {
    if (ser2net_) ser2net_->Stop();
    for (auto& sim : sims_) {
        sim->Signal(SIGTERM);
        // Wait reports 128 plus the signal for a killed process, so a simulator that dies of
        // SIGTERM gives 143 and fails here. It has to catch the signal and exit with 0.
        EXPECT_EQ(sim->Wait(), 0);
    }
}

fs::path SimFixture::LogOf(const std::string& serial) const {
    return home_ / (serial + ".log");
}

std::vector<std::string> SimFixture::Logged(const std::string& serial) const {
    std::ifstream in(LogOf(serial));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        // Cuts the first word, the time, and its space: "12 command 80 query" becomes "command 80
        // query". A line without a space is left out.
        const auto at = line.find(' ');
        if (at != std::string::npos) out.push_back(line.substr(at + 1));
    }
    return out;
}

int SimFixture::Count(const std::string& prefix, const std::string& serial) const {
    int n = 0;
    for (const auto& line : Logged(serial)) n += line.starts_with(prefix);
    return n;
}

FormFixture& SimFixture::Window() {
    return Window(WindowOptions{});
}

FormFixture& SimFixture::Window(WindowOptions options) {
    // The old window must be gone before link_ is replaced, or it would be left pointing at a
    // destroyed link.
    texts_.reset();
    window_.reset();
    link_.reset();
    if (transport_ != Transport::Usb) {
        link_ = std::make_unique<SerialProgramLink>();
    } else {
        auto ftdi = options.ftdi ? std::move(options.ftdi)
                                 : std::make_unique<SimFtdiApi>(home_ / "Kavro" / "ftdi");
        link_ = std::make_unique<UsbProgramLink>(std::move(ftdi), linkDialogs_,
                                                 QStringLiteral("Simulated USB devices are in use."));
    }
    window_ = std::make_unique<FormFixture>(Profile(), link_.get(), options.identificationWait,
                                            options.pulseLength);
    TForm1& form = *window_->form;
    form.Session().EditSettings().comId = options.comId;
    form.Session().EditSettings().ftdiIdEnable = options.idEnable;
    form.Session().EditSettings().ftdiIdString = options.id;
    form.show();
    texts_ = std::make_unique<DisplayTexts>(form);
    return *window_;
}

std::string SimFixture::WritePackage(int blocks, std::optional<std::uint8_t> scrambleKey) {
    PackageLayout layout;
    // The image ends 100 bytes short of full blocks, so its size is not a multiple of the block
    // size. blocks must be at least 1, as the unsigned size would wrap at 0.
    std::vector<std::uint8_t> image(static_cast<std::size_t>(blocks) * kBlockDataSize - 100);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 31 + blocks);
    layout.blocks = SplitImage(image, 0x41);
    if (scrambleKey) layout.magic = ScrambledMagic(*scrambleKey ^ kPackageKeyConstant);
    // The name depends on the block count alone, so two packages of the same size share a path,
    // whatever their keys.
    const std::string path = (home_ / ("fw" + std::to_string(blocks) + ".pk1")).string();
    std::string error;
    EXPECT_TRUE(WriteFileBytes(path, EncodePackage(layout), &error)) << error;
    return path;
}

bool SimFixture::RunUpdate(const std::string& path, int ms) {
    FormFixture& f = Form();
    // Clears what earlier runs left, so Texts() then tells of this update only. The file dialog's
    // answer must also be in place before the command is triggered.
    texts_->texts.clear();
    f.dialogs.openFile = QString::fromStdString(path);
    f.form->actLoadUpdate->trigger();
    return Eventually(
        [&] {
            // Both must hold, as the state and the worker thread are separate. True says that the
            // update is over, not that it succeeded.
            return f.form->Session().Controller().State() != ConnectionState::Updating &&
                   !f.form->Session().WorkerRunning();
        },
        ms);
}

bool SimFixture::CloseWindow() {
    TForm1& form = *window_->form;
    form.close();
    // The form is closed but not destroyed, so Form() and its session can still be examined
    // afterwards.
    return !form.isVisible() && form.Session().Controller().LiveThreads() == 0 && !link_->Link().IsOpen();
}

}  // namespace linamp::test
