#pragma once
// The amplifier's front panel as a deterministic model: every front-panel code
// changes it the way the real unit would, and time comes from an injectable
// clock so a tune or a power ramp can be stepped in tests.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Clock.h"
#include "protocol/PanelCommand.h"

namespace ampsim {

enum class PowerState { Off, On, Rebooting };
enum class PowerLevel { Low, Mid, High };
enum class DisplayPage { Main, Power, Cat, Display, Info };
enum class MenuItem { Beep, TxDelay, Fan };

inline constexpr int kBandCount = 11;
inline constexpr int kPageCount = 5;
inline constexpr int kMenuItemCount = 3;
inline constexpr std::array<std::string_view, kBandCount> kBandNames{
    "160m", "80m", "60m", "40m", "30m", "20m", "17m", "15m", "12m", "10m", "6m"};
inline constexpr std::array<int, 6> kCatBauds{4800, 9600, 19200, 38400, 57600, 115200};

// What the unit runs: the factory firmware until an update has been installed.
struct FirmwareIdentity {
    int updates = 0;  // 0: factory firmware
    std::size_t blocks = 0;
    std::uint32_t total = 0;  // sum of every data byte of the installed image
    std::vector<std::uint8_t> tags;
    std::string Describe() const;
};

// A transfer in progress, as the display shows it.
struct TransferView {
    bool active = false;
    std::size_t blocks = 0;
    std::uint8_t lastTag = 0;
    bool ended = false;  // end of blocks confirmed, waiting for the close
    std::uint32_t total = 0;
};

class Amplifier {
public:
    static constexpr SimTime kTuneTime = 3s;
    static constexpr SimTime kRebootTime = 1500ms;
    static constexpr double kRampWattsPerMs = 5.0;
    static constexpr int kMaxLimitWatts = 1500;
    static constexpr double kSwrAlarmMinPower = 50.0;  // below this the bridge reads noise

    explicit Amplifier(const Clock& clock, bool poweredOn = true);

    // Brings timers (tune, power ramp, reboot) up to the clock.
    void Update();

    // One front-panel or mode code. False when the code means nothing to the
    // front panel (or the unit is not running), so the caller may log it.
    bool Apply(linamp::PanelCommand code);

    void PowerOn();
    void PowerOff();
    // Goes silent for kRebootTime, then runs the given firmware in standby.
    void Reboot(FirmwareIdentity firmware);
    // A carrier from the exciter; 0 drops it. It becomes output only in OPERATE.
    void KeyCarrier(int watts);
    void RaiseAlarm(std::string text);
    void ClearAlarm();

    // Direct settings for the control console.
    void SetBand(int band);
    void SetAntenna(int antenna);
    void SetInput(int input);
    void SetLevel(PowerLevel level);
    void SetOperate(bool operate);
    void SetTuning(int l, int c);
    void StartTune(bool operateAfter = false);
    void SetPackageKey(std::uint8_t key) { packageKey_ = key; }
    void SetUpdateRequested(bool requested) { updateRequested_ = requested; }
    void SetTransfer(const TransferView& view) { transfer_ = view; }

    PowerState Power() const { return power_; }
    bool Running() const { return power_ == PowerState::On; }
    bool Operate() const { return operate_; }
    bool CarrierKeyed() const { return carrierWatts_ > 0; }
    int CarrierWatts() const { return carrierWatts_; }
    bool Transmitting() const {
        return Running() && operate_ && carrierWatts_ > 0 && alarm_.empty();
    }
    bool Tuning() const { return tuning_; }
    int Band() const { return band_; }
    std::string_view BandName() const { return kBandNames[band_]; }
    int Antenna() const { return antenna_; }
    int Input() const { return input_; }
    PowerLevel Level() const { return level_; }
    int L() const { return memory_[band_][antenna_ - 1].l; }
    int C() const { return memory_[band_][antenna_ - 1].c; }
    // The match the tuner finds for the current band and antenna.
    int BestL() const { return BestLFor(band_, antenna_); }
    int BestC() const { return BestCFor(band_, antenna_); }
    static int BestLFor(int band, int antenna);
    static int BestCFor(int band, int antenna);
    double ForwardPower() const { return forward_; }
    double Swr() const;
    double ReflectedPower() const;
    int LimitWatts(PowerLevel level) const { return limits_[static_cast<int>(level)]; }
    int SwrLimitTenths() const { return swrLimitTenths_; }
    bool CatMode() const { return catMode_; }
    int CatBaud() const { return kCatBauds[catBaud_]; }
    int CatAddress() const { return catAddress_; }
    DisplayPage Page() const { return page_; }
    bool Negative() const { return negative_; }
    int Contrast() const { return contrast_; }
    bool MenuOpen() const { return menuOpen_; }
    MenuItem CurrentMenuItem() const { return menuItem_; }
    bool Beep() const { return beep_; }
    int TxDelayMs() const { return txDelayMs_; }
    bool FanMax() const { return fanMax_; }
    const std::string& Alarm() const { return alarm_; }
    bool UpdateRequested() const { return updateRequested_; }
    const TransferView& Transfer() const { return transfer_; }
    const FirmwareIdentity& Firmware() const { return firmware_; }
    std::uint8_t PackageKey() const { return packageKey_; }

private:
    struct LcPair {
        int l;
        int c;
    };

    void ApplyRunning(linamp::PanelCommand code);
    void StepPage(int delta);
    void StepMenuValue(int delta);
    void ShowPage(DisplayPage page);
    void FinishTune();
    void ResetVolatile();

    const Clock& clock_;
    SimTime lastUpdate_;
    PowerState power_;
    SimTime rebootEnd_{};
    bool operate_ = false;
    int carrierWatts_ = 0;
    double forward_ = 0;
    int band_ = 5;  // 20 m
    int antenna_ = 1;
    int input_ = 1;
    PowerLevel level_ = PowerLevel::High;
    std::array<std::array<LcPair, 4>, kBandCount> memory_{};
    bool tuning_ = false;
    bool operateAfterTune_ = false;
    SimTime tuneStart_{};
    LcPair tuneFrom_{};
    std::array<int, 3> limits_{250, 500, 1000};
    int swrLimitTenths_ = 25;
    bool catMode_ = false;
    int catBaud_ = 1;
    int catAddress_ = 4;
    DisplayPage page_ = DisplayPage::Main;
    bool negative_ = false;
    int contrast_ = 5;
    bool menuOpen_ = false;
    MenuItem menuItem_ = MenuItem::Beep;
    bool beep_ = true;
    int txDelayMs_ = 10;
    bool fanMax_ = false;
    std::string alarm_;
    bool updateRequested_ = false;
    TransferView transfer_;
    FirmwareIdentity firmware_;
    std::uint8_t packageKey_;
};

}  // namespace ampsim
