/*
 * Tests export naming and PublishOrderExport inside a sandbox whose "unc/SRV" tree is where paths
 * on host SRV land, as In() and the check on "\\\\SRV\\...\\102.txt" show. Each test sets up what
 * already carries a number's names, publishes one order and inspects the share: the export must
 * reach only its final name, taken numbers are passed over through numberTaken, links are never
 * written through, and a failure leaves no final file.
 */
#include "processor/answers/order_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/test_support.h"
#include "processor/answers/web_task_test_util.h"

namespace zel::processor {
namespace {

namespace pf = zel::platform;

using testing::AddLine;

TEST(OrderExport, FinalNameChangesOnlyTheNamesEnding) {
    EXPECT_EQ(ExportTemporaryPath("SRV", 1234), "\\\\SRV\\DadAri\\WebTask\\In\\1234.tmp");
    // The host "srv.tmp" keeps its ".tmp"; only the trailing ending becomes ".txt".
    EXPECT_EQ(ExportFinalPath("\\\\srv.tmp\\DadAri\\WebTask\\In\\1234.tmp"),
              "\\\\srv.tmp\\DadAri\\WebTask\\In\\1234.txt");
}

class PublishTest : public ::testing::Test {
protected:
    // The request folder holds the exports' claims.
    void SetUp() override { env_.dir().MakeDirs("unc/SRV/DadAri/zeldist"); }
    std::string In(const std::string& name) const { return "unc/SRV/DadAri/WebTask/In/" + name; }
    pf::testing::SandboxEnv env_;
};

TEST_F(PublishTest, WritesTheFileUnderItsTemporaryNameThenMovesIt) {
    WebTask order;
    order.Invoice_PackingSlipNumber(1234);
    AddLine(order, 1, "ACD", "P", 2);
    bool sawTemporary = false;
    // The beforeMove check runs after Sync and Keep, so the temporary must hold the whole text
    // while no final name exists yet.
    PublishOrderExport(order, "SRV", [&](const std::string&) {
        sawTemporary = env_.dir().Exists(In("1234.tmp")) && !env_.dir().Exists(In("1234.txt"));
        EXPECT_EQ(env_.dir().Read(In("1234.tmp")), order.ExportText());
    });
    EXPECT_TRUE(sawTemporary);
    EXPECT_FALSE(env_.dir().Exists(In("1234.tmp")));
    EXPECT_EQ(env_.dir().Read(In("1234.txt")), order.ExportText());
}

// What carries a number's temporary name may be another order's export being written: it is
// left as it is, and the order takes the number it is given next.
TEST_F(PublishTest, LeftoverTemporaryFileIsPassedOver) {
    env_.dir().Write(In("5.tmp"), std::string(500, 'x'));
    WebTask order;
    order.Invoice_PackingSlipNumber(5);
    // 5.tmp is taken, so numberTaken gives 6, 6.tmp is free, and the order ends with number 6
    // while the 500-byte leftover stays untouched.
    PublishOrderExport(order, "SRV", {}, [] { return 6; });
    EXPECT_EQ(order.Header.PackingSlipNumber, 6);
    EXPECT_EQ(env_.dir().Read(In("6.txt")), order.ExportText());
    EXPECT_EQ(env_.dir().Read(In("5.tmp")), std::string(500, 'x'));
    EXPECT_FALSE(env_.dir().Exists(In("5.txt")));
}

TEST_F(PublishTest, LinkUnderTheTemporaryNameIsPassedOverNeverWrittenThrough) {
    const std::string outside = env_.dir().Write("outside/prices.txt", "outside the share");
    const std::string in = env_.dir().MakeDirs(In(""));
    // One link reaches an existing file and the other a missing one; neither may be followed.
    ASSERT_EQ(::symlink(outside.c_str(), (in + "/100.tmp").c_str()), 0);
    ASSERT_EQ(::symlink((outside + ".new").c_str(), (in + "/101.tmp").c_str()), 0);
    WebTask order;
    order.Invoice_PackingSlipNumber(100);
    AddLine(order, 1, "ACD", "P", 2);
    std::int32_t next = 100;
    // With next at 100, 100.tmp is taken (101 returned), then 101.tmp is taken (102 returned), and
    // 102 is published.
    PublishOrderExport(order, "SRV", {}, [&] { return ++next; });
    EXPECT_EQ(order.Header.PackingSlipNumber, 102);
    EXPECT_TRUE(pf::IsRegularFile("\\\\SRV\\DadAri\\WebTask\\In\\102.txt"));
    EXPECT_EQ(env_.dir().Read(In("102.txt")), order.ExportText());
    EXPECT_EQ(env_.dir().Read("outside/prices.txt"), "outside the share");
    EXPECT_FALSE(env_.dir().Exists("outside/prices.txt.new"));
    // lstat rather than stat checks the names themselves, which must still be links.
    for (const char* name : {"/100.tmp", "/101.tmp"}) {
        struct stat st {};
        ASSERT_EQ(::lstat((in + name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
    }
}

TEST_F(PublishTest, AnotherOrdersFileIsNeverReplaced) {
    env_.dir().Write(In("5.txt"), "another order");
    WebTask order;
    order.Invoice_PackingSlipNumber(5);
    try {
        // Without numberTaken, finding 5.txt taken throws kFileAlreadyExists to the caller.
        PublishOrderExport(order, "SRV");
        FAIL() << "published over another order";
    } catch (const pf::RuntimeError& e) {
        EXPECT_EQ(e.Number(), pf::err::kFileAlreadyExists);
    }
    EXPECT_EQ(env_.dir().Read(In("5.txt")), "another order");
}

TEST_F(PublishTest, FailureBeforeTheMoveLeavesNoFinalFile) {
    WebTask order;
    order.Invoice_PackingSlipNumber(6);
    // beforeMove throws before Rename, so no ".txt" may appear.
    EXPECT_THROW(PublishOrderExport(
                     order, "SRV",
                     [](const std::string&) { throw pf::RuntimeError(75, "test", "refused"); }),
                 pf::RuntimeError);
    EXPECT_FALSE(env_.dir().Exists(In("6.txt")));
}

TEST_F(PublishTest, ShareThatDoesNotAnswerFails) {
    WebTask order;
    order.Invoice_PackingSlipNumber(7);
    // Folder creation failures are swallowed, so the error must come from making the claimed file.
    EXPECT_THROW(PublishOrderExport(order, "NOSUCHHOST\\missing"), pf::RuntimeError);
}

}  // namespace
}  // namespace zel::processor
