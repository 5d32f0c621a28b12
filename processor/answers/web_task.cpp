/*
 * Builds one purchase order's export text and fills its order lines. ExportText walks Header and
 * then Items in the order they were added. Every value passes through AppendLine, which writes the
 * tag, turns each line break into a blank and ends the line with CR LF. The four ship-to lines go
 * through TrimSpaces first and are left out when only blanks remain. Every other value line is
 * written even when its string is empty or its number is zero. AddItem is the only code here that
 * fills Items: it passes every field on to clsItems::Add.
 */
#include "processor/answers/web_task.h"

#include <string_view>

namespace zel::processor {

namespace {

// One line of the export: the tag and the value, ended by CR LF. A CR or LF inside the value
// (the emergency message is typed in a multi-line box) would start a record of its own in the
// business system's reader, so each becomes a blank.
void AppendLine(std::string& out, std::string_view tag, std::string_view value = {}) {
    out.append(tag);
    // Each break is replaced one for one, so the length stays the same: "A\r\nB" becomes "A  B",
    // with one blank for the CR and one for the LF.
    for (char c : value) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
    out.append("\r\n");
}

// Blanks only, as the business programs trim: a tab is part of the value.
std::string_view TrimSpaces(std::string_view text) {
    // For "  JOE DEALER " first is 2 and last is 11, so substr(2, 10) gives "JOE DEALER". Blanks
    // inside the value, as in "TX  78701", stay.
    const std::size_t first = text.find_first_not_of(' ');
    // An empty or all-blank value gives an empty view, and ExportText reads that as "leave this
    // ship-to line out".
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace

void WebTask::AddItem(const std::int32_t& ItemNumber, const std::string& Line,
                      const std::string& Part, const std::int32_t& Quantity,
                      const records::Currency& Price, const std::int16_t& SpecialOrder,
                      const std::int16_t& TradeIn, const std::int16_t& PrePosted,
                      const std::int16_t& NonReplacedSale, const std::int16_t& CostEntered,
                      const std::int16_t& EstimatedCost, const std::int16_t& PriceChanged,
                      const std::int16_t& Warranty, const std::int16_t& ServicePolicy,
                      const std::int16_t& Emergency, const std::int16_t& NonStock,
                      const std::int16_t& ReturnItem, const std::int16_t& Rebate,
                      const std::int16_t& Defect, const std::int16_t& FactoryFreight,
                      const std::int16_t& Taxable, const std::string& Commodity,
                      const std::int32_t& BoQty, const records::Currency& Cost,
                      const std::string& Comment, const std::string& Description) {
    // The trailing empty string fills clsItems::Add's last parameter, so the line is added with no
    // key.
    Items.Add(ItemNumber, Line, Part, Quantity, Price, SpecialOrder, TradeIn, PrePosted,
              NonReplacedSale, CostEntered, EstimatedCost, PriceChanged, Warranty, ServicePolicy,
              Emergency, NonStock, ReturnItem, Rebate, Defect, FactoryFreight, Taxable, Commodity,
              BoQty, Cost, Comment, Description, "");
}

std::string WebTask::ExportText() const {
    std::string out;
    // The fixed marker always comes first; the tests and any reader of the export check for it.
    AppendLine(out, "***850ZEL");
    // std::to_string keeps the sign, so a slip number of -3 is written as "H00-3".
    AppendLine(out, "H00", std::to_string(Header.PackingSlipNumber));
    AppendLine(out, "H01", std::to_string(Header.BillToAccount));
    AppendLine(out, "H09", Header.PONumber);
    // Flag lines carry their value inside the tag itself and have no separate value part; when the
    // flag is false, no line is written at all.
    if (Header.DropShip) AppendLine(out, "H2601");
    // The table holds pointers, so the trimmed views in the loop point into Header's own strings,
    // which outlive the loop.
    const std::pair<const char*, const std::string*> shipTo[] = {
        {"H29", &Header.ShipToAddress1},
        {"H30", &Header.ShipToAddress2},
        {"H31", &Header.ShipToAddress3},
        {"H32", &Header.ShipToAddress4},
    };
    for (const auto& [tag, value] : shipTo) {
        const std::string_view trimmed = TrimSpaces(*value);
        if (!trimmed.empty()) AppendLine(out, tag, trimmed);
    }
    // Area code and phone are always written; unset, they come out as "H330" and "H340".
    AppendLine(out, "H33", std::to_string(Header.ShipToAreaCode));
    AppendLine(out, "H34", std::to_string(Header.ShipToPhone));
    if (Header.SplitShip) AppendLine(out, "H4201");
    // "H491" is written for every order and closes the header, even when no D lines follow.
    AppendLine(out, "H491");
    for (const auto& member : Items) {
        // Each member of Items is reached through its item pointer; the fields are only read here.
        const records::clsItemDetail& line = *member.item;
        AppendLine(out, "D01", std::to_string(line.ItemNumber));
        AppendLine(out, "D02", line.Line);
        // The comparison is exact and case-sensitive: "rem" or "REM " takes the part and quantity
        // branch, and its Comment is not written.
        if (line.Line == "REM") {
            AppendLine(out, "D06", line.Comment);
        } else {
            AppendLine(out, "D03", line.Part);
            AppendLine(out, "D04", std::to_string(line.Quantity));
        }
    }
    return out;
}

}  // namespace zel::processor
