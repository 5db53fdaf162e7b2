/*
 * Advances the amplifier's state by polling: no timer runs here, so tune, ramp and reboot move on
 * when Update() compares the clock with the time it last saw. Calls that change power state,
 * carrier, settings or keys run Update() first, which charges the elapsed time to the old state
 * before the new one takes hold. Key codes pass through Apply(), which filters them, to
 * ApplyRunning(), which acts on them. The L/C memory, one pair for each band and antenna, is
 * shared by the tuner, the keys and the SWR calculation.
 */
#include "Amplifier.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "firmware/PackageKey.h"

namespace ampsim {

using namespace linamp;

// One update of a single block whose bytes add up to 31 reads "update 1: 1 block, total
// 0x0000001F".
std::string FirmwareIdentity::Describe() const {
    if (updates == 0) return "factory 1.00";
    char text[96];
    std::snprintf(text, sizeof text, "update %d: %zu block%s, total 0x%08X", updates, blocks,
                  blocks == 1 ? "" : "s", total);
    return text;
}

// Taking lastUpdate_ from the clock keeps time before construction out of the first ramp step.
Amplifier::Amplifier(const Clock& clock, bool poweredOn)
    : clock_(clock),
      lastUpdate_(clock.Now()),
      power_(poweredOn ? PowerState::On : PowerState::Off),
      packageKey_(kDefaultPackageKey) {
    // Factory memories hold a good match for every band and antenna.
    for (int b = 0; b < kBandCount; ++b)
        for (int a = 1; a <= 4; ++a) memory_[b][a - 1] = {BestLFor(b, a), BestCFor(b, a)};
}

// The two formulas stay inside the 0 to 255 range of the settings: L runs from 23 (band 0, antenna
// 1) to 242 (band 10, antenna 4), C from 250 down to 45.
int Amplifier::BestLFor(int band, int antenna) {
    return 20 + band * 21 + antenna * 3;
}
int Amplifier::BestCFor(int band, int antenna) {
    return 230 - band * 19 + antenna * 5;
}

// Each step away from the best match, L and C added together, costs 0.04. Ten steps off gives 1.5;
// the floor of 1.1 is a perfect match.
double Amplifier::Swr() const {
    const int detune = std::abs(L() - BestL()) + std::abs(C() - BestC());
    return std::min(9.99, 1.1 + 0.04 * detune);
}

// At an SWR of 3, rho is 0.5, so a quarter of the forward power comes back: 250 W of 1000 W.
double Amplifier::ReflectedPower() const {
    const double s = Swr();
    const double rho = (s - 1) / (s + 1);
    return forward_ * rho * rho;
}

void Amplifier::Update() {
    const SimTime now = clock_.Now();
    // A second call at the same instant does nothing, so nested calls such as Apply() into
    // StartTune() are harmless, and a clock that steps back never yields negative time.
    if (now <= lastUpdate_) return;
    const double elapsedMs = std::chrono::duration<double, std::milli>(now - lastUpdate_).count();
    lastUpdate_ = now;

    // The reboot is settled before the tune and the ramp, so both work on the state after the
    // reset.
    if (power_ == PowerState::Rebooting && now >= rebootEnd_) {
        power_ = PowerState::On;
        ResetVolatile();
    }
    if (tuning_) {
        // Values are computed from the starting pair and the fraction of kTuneTime, not from the
        // last step, so the result doesn't depend on how often Update() runs. Halfway from L 100
        // to 128 the setting is 114.
        const double progress = std::min(1.0, std::chrono::duration<double>(now - tuneStart_) /
                                                  std::chrono::duration<double>(kTuneTime));
        auto& m = memory_[band_][antenna_ - 1];
        m.l = tuneFrom_.l + static_cast<int>(std::lround((BestL() - tuneFrom_.l) * progress));
        m.c = tuneFrom_.c + static_cast<int>(std::lround((BestC() - tuneFrom_.c) * progress));
        if (progress >= 1.0) FinishTune();
    }

    // Evaluated after the tune, since FinishTune() may just have switched to operate.
    const double target =
        Transmitting() ? std::min<double>(carrierWatts_, limits_[static_cast<int>(level_)]) : 0.0;
    // The ramp has the same slope up and down: 40 ms allows 200 W, and the min and max below stop
    // it at the target.
    const double step = kRampWattsPerMs * elapsedMs;
    forward_ =
        forward_ < target ? std::min(target, forward_ + step) : std::max(target, forward_ - step);

    // The check is held off during a tune, when a poor match is expected. The small tolerance
    // keeps rounding from tripping it exactly at the limit: at 2.5, 35 steps of detuning pass and
    // 36 raise the alarm.
    if (Transmitting() && !tuning_ && forward_ >= kSwrAlarmMinPower &&
        Swr() * 10 > swrLimitTenths_ + 1e-9)
        RaiseAlarm("HIGH SWR");
}

void Amplifier::FinishTune() {
    tuning_ = false;
    memory_[band_][antenna_ - 1] = {BestL(), BestC()};
    // The alarm is tested again because a tune can be started while one is still standing.
    if (operateAfterTune_ && alarm_.empty()) operate_ = true;
    operateAfterTune_ = false;
}

// Band, antenna, level, limits, memories and the keyed carrier survive this. A carrier still held
// gives no output, because operate_ is now false.
void Amplifier::ResetVolatile() {
    operate_ = false;
    forward_ = 0;
    tuning_ = false;
    operateAfterTune_ = false;
    menuOpen_ = false;
    page_ = DisplayPage::Main;
    alarm_.clear();
    updateRequested_ = false;
    transfer_ = {};
}

void Amplifier::PowerOn() {
    Update();
    // Also ignored while rebooting, so the silent time can't be cut short.
    if (power_ != PowerState::Off) return;
    power_ = PowerState::On;
    ResetVolatile();
}

void Amplifier::PowerOff() {
    Update();
    // Leaving Rebooting cancels the pending restart, as Update() looks for that state.
    power_ = PowerState::Off;
    ResetVolatile();
}

void Amplifier::Reboot(FirmwareIdentity firmware) {
    Update();
    firmware_ = std::move(firmware);
    power_ = PowerState::Rebooting;
    // lastUpdate_ serves as the present here, which is why Update() must come first.
    rebootEnd_ = lastUpdate_ + kRebootTime;
    ResetVolatile();
}

void Amplifier::KeyCarrier(int watts) {
    Update();
    carrierWatts_ = std::max(0, watts);
}

void Amplifier::RaiseAlarm(std::string text) {
    // An alarm drops the unit to standby; the output collapses at once.
    alarm_ = text.empty() ? "ALARM" : std::move(text);
    // Clearing the alarm later doesn't bring operate back; it has to be switched on again.
    operate_ = false;
    operateAfterTune_ = false;
}

void Amplifier::ClearAlarm() {
    alarm_.clear();
}

void Amplifier::SetBand(int band) {
    Update();
    band_ = std::clamp(band, 0, kBandCount - 1);
}
void Amplifier::SetAntenna(int antenna) {
    Update();
    antenna_ = std::clamp(antenna, 1, 4);
}
void Amplifier::SetInput(int input) {
    Update();
    input_ = std::clamp(input, 1, 2);
}
void Amplifier::SetLevel(PowerLevel level) {
    Update();
    level_ = level;
}
void Amplifier::SetOperate(bool operate) {
    Update();
    // An alarm blocks operate, but standby can be chosen at any time.
    if (operate && !alarm_.empty()) return;
    operate_ = operate;
}
void Amplifier::SetTuning(int l, int c) {
    Update();
    memory_[band_][antenna_ - 1] = {std::clamp(l, 0, 255), std::clamp(c, 0, 255)};
}

void Amplifier::StartTune(bool operateAfter) {
    Update();
    // A repeated request is dropped whole: it neither restarts the timer nor changes
    // operateAfterTune_.
    if (tuning_) return;
    tuning_ = true;
    operateAfterTune_ = operateAfter;
    tuneStart_ = lastUpdate_;
    tuneFrom_ = memory_[band_][antenna_ - 1];
}

bool Amplifier::Apply(PanelCommand code) {
    Update();
    // Tested after Update(), so a key arriving just as the reboot time ends is accepted.
    if (!Running()) return false;
    // A new code must be added both here and in ApplyRunning(): missing here it is refused,
    // missing there it is reported as handled but does nothing. True is also returned for a key
    // that a busy unit ignores.
    switch (code) {
        case cmd::Input:
        case cmd::BandMinus:
        case cmd::BandPlus:
        case cmd::Ant:
        case cmd::LMinus:
        case cmd::LPlus:
        case cmd::CMinus:
        case cmd::CPlus:
        case cmd::Tune:
        case cmd::Off:
        case cmd::Power:
        case cmd::Display:
        case cmd::Operate:
        case cmd::Cat:
        case cmd::LeftArrow:
        case cmd::RightArrow:
        case cmd::Set:
        case cmd::TuneOperate:
        case cmd::InputDisplay:
        case cmd::CPlusDisplay:
        case cmd::CMinusPower:
        case cmd::CPlusPower:
        case cmd::CMinusCat:
        case cmd::CPlusCat:
        case cmd::LMinusPower:
        case cmd::LPlusPower:
        case cmd::LMinusCat:
        case cmd::LPlusCat:
        case cmd::UpdateRequested:
        case cmd::NormalOperation:
            ApplyRunning(code);
            return true;
        default:
            return false;
    }
}

void Amplifier::ApplyRunning(PanelCommand code) {
    auto& lc = memory_[band_][antenna_ - 1];
    const bool busy = Transmitting() || tuning_;  // the relays must not switch under RF or mid-tune
    switch (code) {
        case cmd::Input:
            if (!busy) input_ = 3 - input_;
            break;
        case cmd::BandMinus:
        case cmd::BandPlus:
            if (!busy)
                band_ = std::clamp(band_ + (code == cmd::BandPlus ? 1 : -1), 0, kBandCount - 1);
            break;
        case cmd::Ant:
            // Antennas count from 1, so 4 wraps to 1.
            if (!busy) antenna_ = antenna_ % 4 + 1;
            break;
        case cmd::LMinus:
        case cmd::LPlus:
            // Allowed while transmitting, but not during a tune, which would overwrite the change
            // at its next step.
            if (!tuning_) lc.l = std::clamp(lc.l + (code == cmd::LPlus ? 1 : -1), 0, 255);
            break;
        case cmd::CMinus:
        case cmd::CPlus:
            if (!tuning_) lc.c = std::clamp(lc.c + (code == cmd::CPlus ? 1 : -1), 0, 255);
            break;
        case cmd::Tune:
            StartTune(false);
            break;
        case cmd::TuneOperate:
            StartTune(true);
            break;
        case cmd::Off:
            PowerOff();
            break;
        case cmd::Power:
            level_ = static_cast<PowerLevel>((static_cast<int>(level_) + 1) % 3);
            break;
        case cmd::Display:
            menuOpen_ = false;
            StepPage(+1);
            break;
        case cmd::Operate:
            SetOperate(!operate_);
            break;
        case cmd::Cat:
            catMode_ = !catMode_;
            break;
        case cmd::LeftArrow:
        case cmd::RightArrow: {
            const int delta = code == cmd::RightArrow ? 1 : -1;
            if (menuOpen_)
                StepMenuValue(delta);
            else
                StepPage(delta);
            break;
        }
        // Repeated presses go through Beep, TxDelay and Fan, then close the menu.
        case cmd::Set:
            if (!alarm_.empty()) {
                ClearAlarm();  // SET acknowledges an alarm before it opens the menu
            } else if (!menuOpen_) {
                menuOpen_ = true;
                menuItem_ = MenuItem::Beep;
            } else if (static_cast<int>(menuItem_) + 1 < kMenuItemCount) {
                menuItem_ = static_cast<MenuItem>(static_cast<int>(menuItem_) + 1);
            } else {
                menuOpen_ = false;
            }
            break;
        case cmd::InputDisplay:
            negative_ = !negative_;
            ShowPage(DisplayPage::Display);
            break;
        case cmd::CPlusDisplay:
            contrast_ = contrast_ % 8 + 1;
            ShowPage(DisplayPage::Display);
            break;
        case cmd::CMinusPower:
        case cmd::CPlusPower: {
            // A reference to the limit of the selected level, so the other two levels keep theirs.
            int& limit = limits_[static_cast<int>(level_)];
            limit = std::clamp(limit + (code == cmd::CPlusPower ? 10 : -10), 10, kMaxLimitWatts);
            ShowPage(DisplayPage::Power);
            break;
        }
        case cmd::LMinusPower:
        case cmd::LPlusPower:
            swrLimitTenths_ =
                std::clamp(swrLimitTenths_ + (code == cmd::LPlusPower ? 1 : -1), 15, 30);
            ShowPage(DisplayPage::Power);
            break;
        case cmd::CMinusCat:
        case cmd::CPlusCat:
            // catBaud_ is an index into kCatBauds, not a rate: 1 means 9600.
            catBaud_ = std::clamp(catBaud_ + (code == cmd::CPlusCat ? 1 : -1), 0,
                                  static_cast<int>(kCatBauds.size()) - 1);
            ShowPage(DisplayPage::Cat);
            break;
        case cmd::LMinusCat:
        case cmd::LPlusCat:
            catAddress_ = std::clamp(catAddress_ + (code == cmd::LPlusCat ? 1 : -1), 0, 127);
            ShowPage(DisplayPage::Cat);
            break;
        case cmd::UpdateRequested:
            updateRequested_ = true;
            break;
        case cmd::NormalOperation:
            updateRequested_ = false;
            break;
        default:
            break;
    }
}

void Amplifier::StepPage(int delta) {
    // Adding kPageCount keeps the remainder from going negative: back from page 0 is (0 - 1 + 5) %
    // 5 = 4.
    page_ = static_cast<DisplayPage>((static_cast<int>(page_) + delta + kPageCount) % kPageCount);
}

void Amplifier::ShowPage(DisplayPage page) {
    menuOpen_ = false;
    page_ = page;
}

// Beep and Fan are two-way switches, so either arrow flips them; just TxDelay uses the direction.
void Amplifier::StepMenuValue(int delta) {
    switch (menuItem_) {
        case MenuItem::Beep:
            beep_ = !beep_;
            break;
        case MenuItem::TxDelay:
            txDelayMs_ = std::clamp(txDelayMs_ + 5 * delta, 0, 50);
            break;
        case MenuItem::Fan:
            fanMax_ = !fanMax_;
            break;
    }
}

}  // namespace ampsim
