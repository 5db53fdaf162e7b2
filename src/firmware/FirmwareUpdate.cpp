/*
 * Carries one firmware package from disk to the amplifier. RunFirmwareUpdate builds a Transfer
 * whose Run goes through the file twice with one reader: ValidatePackage checks all of it before
 * the start request goes out, then SendBlocks reads and sends one record at a time. Start, header,
 * data and end each need the amplifier's reply before the next step begins. Package and link
 * failures climb to Run as exceptions and become messages there.
 */
#include "firmware/FirmwareUpdate.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "firmware/Package.h"
#include "protocol/PanelCommand.h"

namespace linamp {

namespace {

class Transfer {
public:
    Transfer(FrameIo& io, UpdateHost& host, const UpdateJob& job)
        : io_(io), host_(host), job_(job), profile_(io.Checker().Profile()) {}

    // Runs on every way out, the unexpected ones included.
    ~Transfer() {
        reader_.Close();
        // The status is dropped: a destructor must not throw, and after a link failure this call
        // may well fail too.
        if (profile_.hasSetTimeouts) (void)io_.Link().SetTimeouts(kNormalTimeoutMs, kNormalTimeoutMs);
    }

    void Run() {
        try {
            host_.PostProgress(kTextValidation);
            // Polling was stopped just before, maybe in the middle of a reply:
            // its rest must not be read as the identification reply. A dead
            // link is reported by the request's own write.
            (void)io_.Link().CleanLine();
            const std::optional<MagicKey> key = ExchangeKey();
            // Leftovers of the identification exchange must not be taken for the answer to the
            // start request.
            io_.DrainInput();
            OpenPackage(reader_, job_.path);
            const PackageSummary package = ValidatePackage(reader_, job_.path, key);
            host_.PostProgress(kTextStarting);
            RequestStart();
            SendBlocks(package.blockCount);
            End(package.total);
        } catch (const Upd_Exception& e) {
            host_.PostProgress(kTextFailed);
            host_.ShowUpdateError(e.what(), e.Reason());
            // SendCommand does not look at the write's result, so a failed write is not reported
            // from here. An exception thrown inside this handler would not reach the FT_Exception
            // handler below.
            io_.SendCommand(cmd::NormalOperation);
        } catch (const FT_Exception& e) {
            host_.PostProgress(kTextInterrupted);
            host_.ShowLinkError(e.what());
        }
    }

private:
    void Write(const std::uint8_t* bytes, std::uint32_t n, Site site) {
        std::uint32_t written = 0;
        io_.Checker().Check(io_.Link().Write(bytes, n, written), site);
    }
    void Write(std::uint8_t byte, Site site) { Write(&byte, 1, site); }

    // A refusal by the amplifier takes the same road as a damaged file: ConsistencyFailed, caught
    // by Run's first handler.
    void Refused(bool failed) { CheckPackage(failed, PackageError::ConsistencyFailed, job_.path); }

    // Without identification there is no key, and validation then accepts a plain magic only.
    // Otherwise the default key stands unless the reply is complete, has the prefix and its sum
    // fits. The sum is cut to eight bits: 0xF0 and 0x20 need a last byte of 0x10.
    std::optional<MagicKey> ExchangeKey() {
        if (!profile_.hasIdentification) return std::nullopt;
        const CommandFrame request = MakeCommandFrame(cmd::Identify);
        Write(request.data(), request.size(), Site::IdentWrite);
        std::array<std::uint8_t, 8> reply{};
        std::uint32_t got = 0;
        io_.Checker().Check(io_.Link().Read(reply.data(), reply.size(), got), Site::IdentRead);
        MagicKey key{job_.packageKeyDefault, job_.packageKeyConstant};
        if (got == reply.size() &&
            std::equal(kIdentificationPrefix.begin(), kIdentificationPrefix.end(), reply.begin()) &&
            reply[7] == static_cast<std::uint8_t>(reply[5] + reply[6]))
            key.key = reply[6];
        host_.Pause(job_.identificationWait);
        return key;
    }

    void RequestStart() {
        for (int attempt = 0; attempt < kStartTries; ++attempt) {
            io_.SendCommand(cmd::TransferStart);
            if (io_.ReadAck()) return;
            // Drained before the next try, so that a late answer to this one is not matched with
            // the next request.
            io_.DrainInput();
        }
        Refused(true);
    }

    void SendBlocks(int count) {
        // Counted in hundredths of a percent to keep the rounding small: 3 blocks give a step of
        // 3333 and show 33, 66 and 99. ValidatePackage has refused a count of zero.
        const int step = 10000 / count;
        int progress = 0;
        PackageBlock block;
        for (int n = 0; n < count; ++n) {
            ReadBlockOf(reader_, block, job_.path, n + 1);
            SendHeader(block.tag);
            SendData(block);
            progress += step;
            host_.PostProgress(ProgressText(progress / 100));
        }
    }

    void SendHeader(std::uint8_t tag) {
        static constexpr std::uint8_t kHead[5] = {0x55, 0x55, 0x55, 0x02, 0xC0};
        for (int attempt = 0; attempt < kHeaderTries; ++attempt) {
            Write(kHead, sizeof kHead, Site::BlockHeaderWrite);
            Write(tag, Site::BlockTagWrite);
            // The sum wraps to one byte: tag 0x41 gives 0x101 and goes out as 0x01.
            Write(static_cast<std::uint8_t>(tag + 0xC0), Site::BlockHeaderSumWrite);
            if (io_.ReadAck()) return;
            io_.DrainInput();
        }
        Refused(true);
    }

    // Only the low byte of the block's sum is sent, but the confirmation is compared with all 32
    // bits. For 4096 bytes of 0x01 the sum is 0x1000: the byte sent is 0x00, the value expected
    // back 0x1000.
    void SendData(const PackageBlock& block) {
        static constexpr std::uint8_t kHead[4] = {0x55, 0x55, 0x55, 0x00};
        for (int attempt = 0; attempt < kDataTries; ++attempt) {
            Write(kHead, sizeof kHead, Site::BlockDataHeadWrite);
            Write(block.data.data(), static_cast<std::uint32_t>(block.data.size()),
                  Site::BlockDataWrite);
            Write(static_cast<std::uint8_t>(block.checksum), Site::BlockDataSumWrite);
            if (io_.ReadConfirm(block.checksum)) return;
            io_.DrainInput();
        }
        Refused(true);
    }

    void End(std::uint32_t total) {
        const CommandFrame end = MakeCommandFrame(cmd::BlocksEnd);
        Write(end.data(), end.size(), Site::EndFrameWrite);
        // Asked once, without a retry. The total is the sum of the block sums, and success is
        // posted only after it has been confirmed.
        Refused(!io_.ReadConfirm(total));
        host_.PostProgress(kTextSuccess);
        const CommandFrame closing = MakeCommandFrame(cmd::TransferClose);
        Write(closing.data(), closing.size(), Site::ClosingFrameWrite);
        host_.PowerOnPulse();
    }

    FrameIo& io_;
    UpdateHost& host_;
    const UpdateJob& job_;
    const ProgramProfile& profile_;
    PackageReader reader_;
};

}  // namespace

std::string ProgressText(int percent) {
    char text[48];
    // Padding the number to three places keeps the text 40 characters wide from 0 to 100.
    std::snprintf(text, sizeof text, "    FIRMWARE UPDATE IN PROGRESS:%3d%%    ", percent);
    return text;
}

void RunFirmwareUpdate(FrameIo& io, UpdateHost& host, const UpdateJob& job) {
    Transfer(io, host, job).Run();
}

}  // namespace linamp
