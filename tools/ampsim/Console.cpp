/*
 * Turns one typed line into calls on the amplifier model or the simulated device and answers with
 * text. Execute splits the line into words, updates the model and tries the verbs in turn; those
 * below the Running test are refused while the amplifier is not on. A rejected command answers
 * with a line that starts with "error: ". Status and ScreenText build their text from what the
 * model and the device report, and besides the device reference only the quit flag is kept here.
 */
#include "Console.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <sstream>
#include <vector>

#include "protocol/PanelCommand.h"

namespace ampsim {

namespace {

// Runs of blanks count as one separator, so a line of nothing but blanks gives an empty vector,
// which Execute answers with an empty string.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Decimal, or hexadecimal with 0x.
bool ParseInt(const std::string& text, int& value) {
    int base = 10;
    std::string_view digits = text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        base = 16;
        digits.remove_prefix(2);
    }
    // from_chars stops at the first character that is not a digit of the base, so end is compared
    // with the end of the text: "0x4B" gives 75, while "12a" is rejected. A number too large for
    // int comes back as an error in ec. A minus sign is accepted, which is why callers check the
    // range themselves.
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    return ec == std::errc{} && end == digits.data() + digits.size() && !digits.empty();
}

// At most 159 characters survive; snprintf cuts the rest and still terminates the text. Arguments
// go through C varargs, so strings must be passed as c_str(). The temporary strings behind those
// pointers live until the whole calling expression ends, which is what makes nested calls such as
// those in Status valid.
std::string Printf(const char* format, auto... args) {
    char text[160];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// These tables are indexed with the numeric value of the matching enum, so their order must follow
// the enum's order. The level command also goes the other way, from the index of a name to a
// PowerLevel.
constexpr const char* kLevelNames[] = {"low", "mid", "high"};
constexpr const char* kPageNames[] = {"main", "power", "cat", "display", "info"};
constexpr const char* kMenuNames[] = {"beep", "tx delay", "fan"};

}  // namespace

std::string Console::Help() {
    std::string text =
        "commands:\n"
        "  status                  the whole state, one 'name: value' per line\n"
        "  screen                  the display as text, inverse cells marked below each row\n"
        "  power on|off            switch the amplifier on or off\n"
        "  operate | standby       switch the mode\n"
        "  tx <watts> | tx off     key the exciter's carrier (output only in OPERATE)\n"
        "  band + | band - | band <name>   e.g. band 40m\n"
        "  ant + | ant <1-4>       antenna\n"
        "  input <1|2>             exciter input\n"
        "  level low|mid|high      power level\n"
        "  lc <L> <C>              set the tuning values (0-255)\n"
        "  tune                    run the tuner (as the TUNE key)\n"
        "  press <code>            a front-panel code 1-31, 100 or 101, as if received\n"
        "  alarm <text> | alarm off    raise or clear an alarm\n"
        "  fault <name> [count]    inject a fault (count: replies it spoils; default: until\n"
        "                          'fault none'); 'fault' alone shows the active one\n"
        "  pace on|off             release reply bytes at 115200 baud\n"
        "  key <byte>              package key of the identification reply, e.g. key 0x4B\n"
        "  firmware                the installed firmware\n"
        "  help                    this text\n"
        "  quit | exit             end the simulator\n"
        "faults:\n";
    // The fault list comes from the injector's own table, so a fault added there appears in the
    // help without a change here.
    for (const auto& f : AllFaults())
        text += Printf("  %-14s %s\n", std::string(f.name).c_str(), std::string(f.effect).c_str());
    return text;
}

std::string Console::Execute(std::string_view line) {
    const auto w = Words(line);
    if (w.empty()) return "";
    Amplifier& amp = device_.Model();
    // The update comes before the verb is looked at, so the Running test and the values read
    // further down see the model after it, whatever the command.
    amp.Update();
    const std::string& verb = w[0];
    // A missing argument becomes an empty string. ParseInt rejects that and no name in the tables
    // equals it, so most commands need no separate check of the word count.
    const std::string arg = w.size() > 1 ? w[1] : "";
    const std::string ok = "ok\n";
    auto error = [&](const std::string& why) { return "error: " + why + "\n"; };
    int n = 0;

    if (verb == "help" || verb == "?") return Help();
    if (verb == "status") return Status();
    if (verb == "screen") return ScreenText();
    if (verb == "quit" || verb == "exit") {
        // This only sets a flag; the loop that feeds the lines has to ask QuitRequested after
        // Execute and end by itself.
        quit_ = true;
        return "bye\n";
    }
    if (verb == "power") {
        if (arg == "on")
            amp.PowerOn();
        else if (arg == "off")
            amp.PowerOff();
        else
            return error("power on|off");
        return ok;
    }
    if (verb == "firmware") return "firmware: " + amp.Firmware().Describe() + "\n";
    if (verb == "fault") {
        if (arg.empty()) {
            // A bare "fault" reports and changes nothing. Remaining is -1 for a fault without a
            // limit, so a count is shown only for a limited one.
            const auto& f = device_.Faults();
            return "fault: " + std::string(FaultName(f.Active())) +
                   (f.Remaining() > 0 ? Printf(" (%d left)", f.Remaining()) : std::string()) + "\n";
        }
        const auto fault = FaultByName(arg);
        if (!fault) return error("unknown fault '" + arg + "' (see help)");
        // Without a count, -1 arms the fault until it is cleared. "fault silent 2" spoils two
        // replies, and "fault silent 0" is an error.
        int count = -1;
        if (w.size() > 2 && (!ParseInt(w[2], count) || count < 1))
            return error("count must be 1 or more");
        device_.Faults().Arm(*fault, count);
        return ok;
    }
    if (verb == "pace") {
        if (arg != "on" && arg != "off") return error("pace on|off");
        device_.SetPacing(arg == "on");
        return ok;
    }
    if (verb == "key") {
        // The range is checked before the cast, since 256 would otherwise turn into key 0.
        if (!ParseInt(arg, n) || n < 0 || n > 255) return error("key <0-255>");
        amp.SetPackageKey(static_cast<std::uint8_t>(n));
        return ok;
    }
    if (verb == "alarm") {
        if (arg.empty()) return error("alarm <text> | alarm off");
        if (arg == "off") {
            amp.ClearAlarm();
            return ok;
        }
        std::string text;
        // The words are joined again with single spaces, so extra blanks between them are lost:
        // "alarm high   swr" raises "HIGH SWR".
        for (std::size_t i = 1; i < w.size(); ++i) text += (i > 1 ? " " : "") + w[i];
        // toupper is defined only for unsigned char values and EOF, so a char that may be negative
        // is converted first.
        for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        amp.RaiseAlarm(text);
        return ok;
    }
    if (verb == "tx") {
        // "tx off" and "tx 0" end in the same call, KeyCarrier(0).
        if (arg == "off")
            n = 0;
        else if (!ParseInt(arg, n) || n < 0)
            return error("tx <watts> | tx off");
        amp.KeyCarrier(n);
        return ok;
    }

    // The rest acts on the front panel and needs a running amplifier.
    if (!amp.Running()) return error("the amplifier is not on");
    if (verb == "operate" || verb == "standby") {
        amp.SetOperate(verb == "operate");
        // The mode is read back because SetOperate's call gives no result here; if the amplifier
        // is still not in OPERATE, the refusal is reported as an alarm. Going to standby is not
        // checked.
        if (verb == "operate" && !amp.Operate()) return error("an alarm is raised");
        return ok;
    }
    if (verb == "band") {
        if (arg == "+" || arg == "-") {
            // The neighbouring index is passed on without a range check, so the handling of a step
            // past either end is left to SetBand.
            amp.SetBand(amp.Band() + (arg == "+" ? 1 : -1));
            return ok;
        }
        for (int b = 0; b < kBandCount; ++b)
            if (kBandNames[b] == arg) {
                amp.SetBand(b);
                return ok;
            }
        return error("band +|-|160m|80m|60m|40m|30m|20m|17m|15m|12m|10m|6m");
    }
    if (verb == "ant") {
        if (arg == "+")
            amp.SetAntenna(amp.Antenna() % 4 + 1);
        else if (ParseInt(arg, n) && n >= 1 && n <= 4)
            amp.SetAntenna(n);
        else
            return error("ant + | ant <1-4>");
        return ok;
    }
    if (verb == "input") {
        if (!ParseInt(arg, n) || n < 1 || n > 2) return error("input <1|2>");
        amp.SetInput(n);
        return ok;
    }
    if (verb == "level") {
        // The bound must equal the number of entries in kLevelNames, and the index found is used
        // directly as the PowerLevel value.
        for (int i = 0; i < 3; ++i)
            if (arg == kLevelNames[i]) {
                amp.SetLevel(static_cast<PowerLevel>(i));
                return ok;
            }
        return error("level low|mid|high");
    }
    if (verb == "lc") {
        int c = 0;
        // Exactly two arguments are required. The conditions run from left to right, so n and c
        // are compared only after both have been parsed.
        if (w.size() != 3 || !ParseInt(w[1], n) || !ParseInt(w[2], c) || n < 0 || n > 255 ||
            c < 0 || c > 255)
            return error("lc <0-255> <0-255>");
        amp.SetTuning(n, c);
        return ok;
    }
    if (verb == "tune") {
        amp.StartTune();
        return ok;
    }
    if (verb == "press") {
        // Only the byte range is checked here; which codes count as front-panel keys is decided by
        // Apply, whose false result becomes the error below.
        if (!ParseInt(arg, n) || n < 0 || n > 255) return error("press <code>");
        if (!amp.Apply(static_cast<linamp::PanelCommand>(n)))
            return error("not a front-panel code");
        return ok;
    }
    return error("unknown command '" + verb + "' (try help)");
}

// Updates the model itself, because it can also be called directly and not just through Execute.
// The report is built one "name: value" line at a time, so a reader can pick out a line by its
// name.
std::string Console::Status() {
    Amplifier& amp = device_.Model();
    amp.Update();
    const auto& t = amp.Transfer();
    const auto& f = device_.Faults();
    const auto& c = device_.Stats();
    // Any state other than On and Off is shown as rebooting.
    const char* power = amp.Power() == PowerState::On    ? "on"
                        : amp.Power() == PowerState::Off ? "off"
                                                         : "rebooting";
    std::string s;
    s += Printf("power: %s\n", power);
    s += Printf("mode: %s\n", amp.Transmitting() ? "operate, transmitting"
                              : amp.Operate()    ? "operate"
                                                 : "standby");
    s += Printf("carrier: %s\n",
                amp.CarrierKeyed() ? Printf("%d W", amp.CarrierWatts()).c_str() : "off");
    s += Printf("forward: %.0f W, reflected %.0f W, swr %.2f\n", amp.ForwardPower(),
                amp.ReflectedPower(), amp.Swr());
    s += Printf("band: %s\n", std::string(amp.BandName()).c_str());
    s += Printf("antenna: %d\n", amp.Antenna());
    s += Printf("input: %d\n", amp.Input());
    s += Printf("level: %s, limit %d W\n", kLevelNames[static_cast<int>(amp.Level())],
                amp.LimitWatts(amp.Level()));
    s += Printf("tuning: L %d C %d (match L %d C %d)%s\n", amp.L(), amp.C(), amp.BestL(),
                amp.BestC(), amp.Tuning() ? ", tune running" : "");
    s += Printf("cat: %s, %d baud, address %02Xh\n", amp.CatMode() ? "on" : "off", amp.CatBaud(),
                amp.CatAddress());
    s += Printf("page: %s%s\n", kPageNames[static_cast<int>(amp.Page())],
                amp.MenuOpen() ? Printf(", SET menu at %s",
                                        kMenuNames[static_cast<int>(amp.CurrentMenuItem())])
                                     .c_str()
                               : "");
    s += "alarm: " + (amp.Alarm().empty() ? std::string("none") : amp.Alarm()) + "\n";
    // A running transfer takes precedence: "requested" or "idle" appears only when none is active.
    s += "update: ";
    if (t.active)
        s += Printf("transfer, %zu block%s, total 0x%08X%s\n", t.blocks, t.blocks == 1 ? "" : "s",
                    t.total, t.ended ? ", ended" : "");
    else
        s += amp.UpdateRequested() ? "requested\n" : "idle\n";
    s += "firmware: " + amp.Firmware().Describe() + "\n";
    s += Printf("package key: 0x%02X\n", amp.PackageKey());
    s += "fault: " + std::string(FaultName(f.Active())) +
         (f.Remaining() > 0 ? Printf(" (%d left)", f.Remaining()) : std::string()) + "\n";
    s += Printf("pacing: %s\n", device_.Pacing() ? "on" : "off");
    s += Printf("lines: DTR %s, RTS %s\n", device_.Dtr() ? "set" : "clear",
                device_.Rts() ? "set" : "clear");
    s += Printf("status byte: 0x%02X\n", ScreenComposer::Status(amp));
    // The casts make the arguments match %llu whatever integer type the counters have.
    s += Printf(
        "frames: %llu received, %llu bad, %llu queries, %llu ignored, %llu bytes skipped\n",
        static_cast<unsigned long long>(c.frames), static_cast<unsigned long long>(c.badFrames),
        static_cast<unsigned long long>(c.queries), static_cast<unsigned long long>(c.ignored),
        static_cast<unsigned long long>(device_.SkippedBytes()));
    return s;
}

// Draws each display row between bars. The inverse cells cannot be shown as such in plain text, so
// they are marked on a line of their own beneath the row.
std::string Console::ScreenText() {
    if (!device_.Model().Running()) return "(display dark: the amplifier is not on)\n";
    const Screen screen = device_.CurrentScreen();
    std::string s;
    for (int r = 0; r < kRows; ++r) {
        s += "|" + screen.RowText(r) + "|\n";
        const std::string inv = screen.RowInverse(r);
        // RowInverse has '#' at each inverse cell. The marker line is added only when there is at
        // least one, and its leading space makes up for the bar, so each '^' stands under its
        // cell.
        if (inv.find('#') != std::string::npos) {
            std::string marks = inv;
            for (char& ch : marks) ch = ch == '#' ? '^' : ' ';
            s += " " + marks + "\n";
        }
    }
    return s;
}

}  // namespace ampsim
