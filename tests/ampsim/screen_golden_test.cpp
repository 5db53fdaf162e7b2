// The simulator's screen as the terminal draws it, against a checked-in image.
// Regenerate after an intended change with LINAMP_UPDATE_GOLDEN=1 and look at
// the file before checking it in.
#include <gtest/gtest.h>

#include <chrono>

#include "Amplifier.h"
#include "Clock.h"
#include "Golden.h"
#include "ScreenComposer.h"
#include "profile/ProgramProfile.h"
#include "display/BmpWriter.h"
#include "display/LcdBitmap.h"

namespace {

using namespace linamp;

TEST(ComposedScreenGolden, TransmittingMainPageRendersAsStored) {
    ampsim::ManualClock clock;
    ampsim::Amplifier amp(clock);
    amp.SetOperate(true);
    amp.KeyCarrier(600);
    clock.Advance(std::chrono::milliseconds(500));  // the output has ramped up
    amp.Update();
    const ampsim::Screen screen = ampsim::ScreenComposer::Compose(amp);

    ScreenFrame frame;
    std::copy(screen.data.begin(), screen.data.end(), frame.ReceiveBuffer.begin());
    frame.StatusByte = screen.status;
    LcdBitmap bitmap;
    bitmap.SetColors(SerialProfile().onlineBackColor, SerialProfile().foreColor);
    bitmap.ClearDisplay();
    bitmap.DrawScreenFrame(frame);
    test::ExpectMatchesGolden(EncodeBmp(bitmap), AMPSIM_GOLDEN_DIR "/transmitting_232_online.bmp");
    EXPECT_EQ(screen.status & 0x18, 0) << "transmitting shows in the status byte";
}

}  // namespace
