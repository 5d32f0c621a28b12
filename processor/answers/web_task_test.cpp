/*
 * Checks WebTask's export text one line at a time. CrLfLines splits the output at each CR LF, so
 * each expected string is one tagged line. AddLine adds order lines whose other fields are zero or
 * empty. The cases cover a header with no lines; padded and blank ship-to lines together with
 * negative numbers and both flags; the exact "REM" match; line breaks inside values; and one
 * order's lines staying out of another order.
 */
#include "processor/answers/web_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "processor/answers/web_task_test_util.h"
#include "processor/export_test_support.h"

namespace zel::processor {
namespace {

using ::testing::ElementsAre;
namespace pf = zel::platform;

std::vector<std::string> Lines(const std::string& text) { return testing::CrLfLines(text); }

using testing::AddLine;

TEST(OrderExport, OrderWithoutLinesHasTheHeaderAlone) {
    WebTask order;
    order.Invoice_PackingSlipNumber(1234);
    order.Invoice_BillToAccount(56);
    order.Invoice_PONumber("PO-77");
    // Nothing sets the ship-to strings, so their lines are missing. The unset area code and phone
    // still appear as "H330" and "H340".
    EXPECT_THAT(Lines(order.ExportText()),
                ElementsAre("***850ZEL", "H001234", "H0156", "H09PO-77", "H330", "H340", "H491"));
}

TEST(OrderExport, ShipToLinesAreTrimmedAndLeftOutWhenBlank) {
    WebTask order;
    order.Invoice_PackingSlipNumber(-3);
    order.Invoice_BillToAccount(-1);
    order.Invoice_ShipToAddress1("  JOE DEALER ");
    order.Invoice_ShipToAddress2("     ");
    order.Invoice_ShipToAddress3("AUSTIN, TX  78701");
    order.Invoice_ShipToAddress4("");
    order.Invoice_ShipToAreaCode(555);
    order.Invoice_ShipToPhone(1234567);
    order.Invoice_SplitShip(true);
    order.Invoice_DropShip(true);
    EXPECT_THAT(Lines(order.ExportText()),
                ElementsAre("***850ZEL", "H00-3", "H01-1", "H09", "H2601", "H29JOE DEALER",
                            "H31AUSTIN, TX  78701", "H33555", "H341234567", "H4201", "H491"));
}

TEST(OrderExport, RemarksOnlyWhenTheLineIsExactlyRem) {
    WebTask order;
    order.Invoice_PackingSlipNumber(9);
    AddLine(order, 1, "REM", "", 0, "SHIP NOTE ");
    AddLine(order, 7, "ACD", "12-345", 12);
    // Item numbers 1, 7, 2 are exported in the order they were added, not sorted. The lowercase
    // "rem" line gets D03 and D04, and its comment is dropped.
    AddLine(order, 2, "rem", "X1", 3, "not a remark");
    EXPECT_THAT(Lines(order.ExportText()),
                ElementsAre("***850ZEL", "H009", "H010", "H09", "H330", "H340", "H491",  //
                            "D011", "D02REM", "D06SHIP NOTE ",                           //
                            "D017", "D02ACD", "D0312-345", "D0412",                      //
                            "D012", "D02rem", "D03X1", "D043"));
}

TEST(OrderExport, LineBreaksInsideValuesBecomeBlanks) {
    WebTask order;
    order.Invoice_PONumber("A\r\nB");
    AddLine(order, 1, "REM", "", 0, "RUSH\r\nCALL FIRST\n");
    const auto lines = Lines(order.ExportText());
    EXPECT_THAT(lines, ::testing::Contains("H09A  B"));
    EXPECT_THAT(lines, ::testing::Contains("D06RUSH  CALL FIRST "));
    // There are ten lines: seven header lines plus D01, D02 and D06. A CR or LF left inside a
    // value would split a line and raise the count.
    EXPECT_EQ(lines.size(), 10u);
}

TEST(OrderExport, EachOrderHasItsOwnLines) {
    {
        WebTask first;
        AddLine(first, 1, "ACD", "A", 1);
        // Items is a member of each WebTask, so the second order starts with a count of 0 after
        // the first one is destroyed.
        EXPECT_EQ(first.Items.Count(), 1);
    }
    WebTask second;
    EXPECT_EQ(second.Items.Count(), 0);
}

}  // namespace
}  // namespace zel::processor
