// How a driver serves a batch of several read records, told by the probe
// over drivers that serve it in each way a driver may.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "BatchProbe.h"
#include "TDriverBehaviour.h"
#include "lptproto.h"

namespace lpt {
namespace {

using TServe = TDriverBehaviour::TServe;

// Read batches of more than one record served by serve(driver, records in
// place, count); everything else as the fake serves it.
TServe Batches(TDriverBehaviour& d, std::function<void(std::uint8_t*, std::uint32_t)> serve) {
    // The driver is held by reference and must outlive the returned function, while serve is
    // copied into it.
    return [&d, serve](std::uint32_t code, std::uint8_t* buffer, std::uint32_t in, std::uint32_t out,
                       std::uint32_t* returned) {
        // A record is two bytes, register then value, so a length of 2 or less is a single read
        // and goes through untouched. The probe can then compare a batch with what each register
        // reads alone.
        if (code != IOCTL_LPT_READ || in <= 2)
            return d.Pass(code, buffer, in, out, returned);
        d.Os.SetLastError(0);
        // The reply claims success and the full length whatever serve did: a 12-byte batch is 6
        // records and reports 12 bytes even when none was read. The probe has to judge by the
        // bytes themselves.
        serve(buffer, in / 2);
        *returned = in;
        return true;
    };
}

// The first n records read one a call, the others left as sent.
TServe FirstRecords(TDriverBehaviour& d, std::uint32_t n) {
    // With n = 0 nothing is read and the call still succeeds; an n above count is cut at count, so
    // no record past the buffer is touched.
    return Batches(d, [&d, n](std::uint8_t* records, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count && i < n; ++i) {
            std::uint32_t one = 0;
            d.Pass(IOCTL_LPT_READ, records + 2 * i, 2, 2, &one);
        }
    });
}

// One way of serving and the verdict expected for it. Make takes the driver as an argument because
// each round builds a new one, and the function it returns refers to that one.
struct TCase {
    const char* Driver;
    std::function<TServe(TDriverBehaviour&)> Make;
    TBatchService Service;
    std::uint32_t Done;
    const char* Words; // in the probe's line
};

TEST(BatchProbe, TellsHowEachDriverServesABatch) {
    const TCase cases[] = {
        {"the fake's own: every record", [](TDriverBehaviour&) { return TServe(); }, TBatchService::Whole, 6,
         "all done, in order, alike twice; 12 bytes returned"},
        {"only the first record", [](TDriverBehaviour& d) { return FirstRecords(d, 1); },
         TBatchService::FirstOnly, 1, "only the first done, the other 5 came back as sent"},
        {"the first four", [](TDriverBehaviour& d) { return FirstRecords(d, 4); }, TBatchService::Partly, 4,
         "the first 4 done, the other 2 came back as sent"},
        {"none, but success", [](TDriverBehaviour& d) { return FirstRecords(d, 0); }, TBatchService::Partly,
         0, "none done, all came back as sent"},
        {"every record, the values in reverse order",
         [](TDriverBehaviour& d) {
             return Batches(d, [&d](std::uint8_t* records, std::uint32_t count) {
                 std::uint32_t all = 0;
                 d.Pass(IOCTL_LPT_READ, records, 2 * count, 2 * count, &all);
                 // Stops at half the count, since going on would swap every pair back. For 6
                 // records it swaps 1 with 6, 2 with 5 and 3 with 4, so record 1 ends up with the
                 // $04 of the control register.
                 for (std::uint32_t i = 0; i < count / 2; ++i)
                     std::swap(records[2 * i + 1], records[2 * (count - 1 - i) + 1]);
             });
         },
         TBatchService::Mixed, 2, "record 1 (data) read $04 where it reads $00 alone"},
        {"the second record skipped",
         [](TDriverBehaviour& d) {
             return Batches(d, [&d](std::uint8_t* records, std::uint32_t count) {
                 for (std::uint32_t i = 0; i < count; ++i) {
                     std::uint32_t one = 0;
                     // Record 2 stays as sent between records that were read, which no count of
                     // leading records can describe; hence Mixed with 5 done.
                     if (i != 1)
                         d.Pass(IOCTL_LPT_READ, records + 2 * i, 2, 2, &one);
                 }
             });
         },
         TBatchService::Mixed, 5, "records done and undone between each other"},
        {"address bytes cleared",
         [](TDriverBehaviour& d) {
             return Batches(d, [&d](std::uint8_t* records, std::uint32_t count) {
                 std::uint32_t all = 0;
                 d.Pass(IOCTL_LPT_READ, records, 2 * count, 2 * count, &all);
                 // Byte 6 is the address byte of the fourth record. Its value byte is still right,
                 // so only a check of the addresses can notice this.
                 records[2 * 3] = 0;
             });
         },
         TBatchService::Mixed, 5, "record 4 came back with address byte $00"},
        {"batches refused",
         [](TDriverBehaviour& d) {
             return TServe([&d](std::uint32_t code, std::uint8_t* buffer, std::uint32_t in, std::uint32_t out,
                                std::uint32_t* returned) {
                 // Single reads still work, so the verdict is about batches and not about a dead
                 // driver.
                 if (in <= 2)
                     return d.Pass(code, buffer, in, out, returned);
                 d.Os.SetLastError(87);
                 return false;
             });
         },
         TBatchService::Refused, 0, "refused (error 87)"},
        {"every read gives the value byte back as sent",
         [](TDriverBehaviour& d) {
             // Even single reads succeed without touching the buffer, so there is no true value to
             // hold a batch against.
             return TServe([&d](std::uint32_t, std::uint8_t*, std::uint32_t in, std::uint32_t,
                                std::uint32_t* returned) {
                 d.Os.SetLastError(0);
                 *returned = in;
                 return true;
             });
         },
         TBatchService::Unjudged, 0, "single read of the data register gives back the value byte as sent"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Driver);
        TFakeOs os;
        TDriverBehaviour driver(os);
        os.PlatformId = 2;
        os.Opens.Next.push_back({FAKE_DEVICE, 0});
        // Built over the driver, not the fake itself, so that every device call passes through
        // Serve.
        TLptPortConnection connection(driver);
        ASSERT_TRUE(connection.IsOpen());
        // The three registers hold different values, so a value landing in the wrong record shows
        // up.
        os.Poke(LPT2, LPT_DATA, 0x00);
        os.Poke(LPT2, LPT_CONTROL, 0x04);
        os.SetStatus(LPT2, 0x78);
        // Set only once the connection is open, so its start-up runs on the fake's own service. An
        // empty function, as in the first row, keeps that service.
        driver.Serve = c.Make(driver);
        // The start-up probe writes test patterns to the data latch; its transfers must be
        // forgotten or the reads-only check below would count them.
        os.ClearCalls();

        const TBatchProbe probe = ProbeBatchReads(connection, LPT2);
        EXPECT_EQ(probe.Service, c.Service) << probe.Text;
        EXPECT_EQ(probe.Done,
                  c.Service == TBatchService::Refused || c.Service == TBatchService::Unjudged ? 0u : c.Done)
            << probe.Text;
        EXPECT_NE(probe.Text.find(c.Words), std::string::npos) << probe.Text;
        // Reads only, whatever the driver does.
        for (const TFakeTransfer& t : os.Transfers())
            EXPECT_FALSE(t.Write) << t.IoAddress;
        EXPECT_EQ(os.Peek(LPT2, LPT_DATA), 0x00);
        EXPECT_EQ(os.Peek(LPT2, LPT_CONTROL), 0x04);
    }
}

// A status input that moves while the probe reads gives no verdict rather
// than a wrong one.
TEST(BatchProbe, InputsThatMoveGiveNoVerdict) {
    TFakeOs os;
    TDriverBehaviour driver(os);
    os.PlatformId = 2;
    os.Opens.Next.push_back({FAKE_DEVICE, 0});
    TLptPortConnection connection(driver);
    std::uint8_t status = 0x78;
    driver.Serve = [&](std::uint32_t code, std::uint8_t* buffer, std::uint32_t in, std::uint32_t out,
                       std::uint32_t* returned) {
        // Starting from $78, the first call sees $38 and the second $78. The flip comes before the
        // call is served, so all records of one batch see the same level.
        status ^= 0x40; // Ack goes up and down between every two calls
        os.SetStatus(LPT2, status);
        return driver.Pass(code, buffer, in, out, returned);
    };
    const TBatchProbe probe = ProbeBatchReads(connection, LPT2);
    EXPECT_EQ(probe.Service, TBatchService::Unsteady) << probe.Text;
    EXPECT_NE(probe.Text.find("status register read $38, then $78"), std::string::npos) << probe.Text;
}

} // namespace
} // namespace lpt
