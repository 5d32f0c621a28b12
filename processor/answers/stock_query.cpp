/*
 * Answers a stock query request. For each item section it looks up the part's substitutes, its
 * stock here (and, when short, at the other locations) and its price, then writes the item's keys,
 * codes and status into the answer. StockQuery carries the values that last the whole request (the
 * checked dealer, its location, the location count, the mode-1 flag and the location marks)
 * through Run. Run writes the header, answers each item through AnswerItem, and ends with notes,
 * location names and counts. Within an item the lookups must run in order: supersession fills the
 * substitutes and replacement that the stock lookup reads, and the stock lookup picks the
 * answering part and alternate flag that pricing and the writers use. The free functions after the
 * class hold no request state.
 */
#include "processor/answers/stock_query.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

#include "engine/facade.h"
#include "platform/currency.h"
#include "platform/ini_text.h"
#include "processor/answers/dealer_check.h"
#include "processor/globals.h"
#include "processor/lookups/line_part_lookup.h"
#include "processor/lookups/lookup_support.h"
#include "processor/lookups/price_lookup.h"
#include "processor/lookups/supersession.h"
#include "processor/statistics.h"
#include "processor/utilities.h"

namespace zel::processor {

namespace {

namespace pf = zel::platform;
using pf::Currency;
using records::clsLines;
using records::clsParts;

// Section that takes Vendor and DateTime; the header's DocType value is written as the same text
// by Run.
constexpr const char* kResponse = "QUERYRESPONSE";
// Product line 550 stands for every line code that names no line.
constexpr std::int32_t kUnknownLine = 550;

std::string Decimal(std::int64_t n) { return std::to_string(n); }

// Stock is kept in tenths; the answer counts whole units, halves to the even neighbour.
std::int64_t WholeUnits(Currency quantity) { return quantity.ToUnits(1); }

// The currency's raw fixed-point value goes to the formatter together with its scale, so the text
// does not depend on how Currency stores it.
std::string Amount(Currency value) { return pf::FormatPointTwo(value.Raw(), Currency::kScale); }

// localtime_r fills a local struct rather than shared static storage; if it fails, the
// zero-initialised tm comes back unchanged.
std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// The answer, one stock query long: the values that live for the whole request.
class StockQuery {
public:
    // Holds the request context by reference, so the context must outlive the query;
    // AnswerStockQuery builds it as a temporary for exactly one Run.
    explicit StockQuery(RequestContext& ctx) : ctx_(ctx) {}
    void Run();

private:
    // With looked false, line and part are default objects and must not be read as found;
    // LookUpStock and OtherLocations check looked first.
    struct Replacement {
        clsLines line;
        clsParts part;
        bool looked = false;  // the "S" entry named a known line and the part was looked up
    };

    // One item's answer on its way from the lookups to the answer's keys. It points into
    // itself, so it stays where it was made.
    struct ItemAnswer {
        // Members are initialised in declaration order, so item is moved in before kept, answering
        // and answeringLine read it. That is why item must stay declared above them. Copying is
        // deleted because answering and answeringLine would still point into the source.
        ItemAnswer(std::int32_t n, QueryItem read)
            : section("POITEMS" + Decimal(n)),
              item(std::move(read)),
              kept(item.PartNumber),
              answering(&item.Part),
              answeringLine(&item.Line) {}
        ItemAnswer(const ItemAnswer&) = delete;
        ItemAnswer& operator=(const ItemAnswer&) = delete;

        std::string section;
        QueryItem item;
        std::string kept;          // the part number as the answer repeats it
        std::string supersession;  // substitutes ("Z") of the part last taken
        std::int64_t available = 0;
        std::int64_t total = 0;  // available here and at the other locations
        bool alternate = false;  // another part answers for the requested one
        Replacement replacement;
        clsParts alternatePart;
        // The part that answers (the requested one, its replacement or the last alternate) and
        // its line.
        clsParts* answering;
        clsLines* answeringLine;
        Currency retail;  // no price lookup: 0, never another item's
        Currency cost;
    };

    void ReadLocationCount();
    void AnswerItem(std::int32_t n);
    void LookUpSupersession(ItemAnswer& a);
    void LookUpStock(ItemAnswer& a);
    void LookUpPrice(ItemAnswer& a);
    void WritePart(ItemAnswer& a);
    void WriteCodes(const ItemAnswer& a);
    void WriteStatus(const ItemAnswer& a);
    // The "S" entry's line and part at data set `dataSet` (catalog fallback allowed); nothing
    // when the entry is empty or (with `knownLineOnly`) names no line.
    Replacement LookUpReplacement(const std::string& entry, const std::string& dataSet,
                                  bool knownLineOnly);
    std::int64_t OtherLocations(QueryItem& item, const std::string& section,
                                const std::string& kept);
    // Outside mode 1 the shown quantity is capped at the request. For example, 12 available
    // against 5 asked shows 5 normally and 12 in mode 1.
    std::int64_t Shown(std::int64_t quantity, std::int32_t requested) const {
        return onHand_ ? quantity : std::min<std::int64_t>(quantity, requested);
    }
    void Write(const std::string& section, const std::string& key, const std::string& value) {
        WriteValue(ctx_.answer, section, key, value);
    }

    // customer_ and location_ are set by Run before any item is answered; location_ stays 1 if Run
    // leaves before that.
    RequestContext& ctx_;
    LookedUpCustomer customer_;
    std::int16_t location_ = 1;
    // Stays 0 unless multi-branch, which makes the other-location and location-name loops do
    // nothing.
    std::int32_t locationCount_ = 0;
    bool onHand_ = false;  // mode 1: the whole quantity on hand is answered
    // Shared by every item. StartItem resets the count per item but keeps earlier marks, so the
    // names written at the end cover locations marked by any item.
    LocationMarks marks_;
};

void StockQuery::Run() {
    ctx_.step = 44;
    if (gState.gMultiBranch) ReadLocationCount();
    ctx_.step = 46;
    BumpStatistic("Item1-1");
    ctx_.step = 48;
    Write(kHeaderSection, "DocType", "QUERYRESPONSE");

    ctx_.step = 50;
    // The dealer check can set leaveAtOnce; the answer then holds only DocType, and no item is
    // read.
    customer_ = CheckQueryDealer(ctx_, ReadValue(ctx_.request, kHeaderSection, "DealerNumber"));
    if (ctx_.leaveAtOnce) return;
    ctx_.step = 55;
    location_ = LocationNumber(customer_);

    ctx_.step = 60;
    Write(kResponse, "Vendor", ReadValue(ctx_.request, kHeaderSection, "TradePartner"));
    Write(kResponse, "DateTime", QueryDateTime(LocalNow()));

    ctx_.step = 65;
    // Above the cut, count is the number of sections actually found rather than POItemCount, and
    // PartsCount reports that same number.
    const RequestItems items =
        ItemsToAnswer(ReadValue(ctx_.request, "COUNT", "POItemCount"), ctx_.request.Bytes());
    const std::int32_t count = items.count;
    BumpStatistic("Item1-2", count);
    // Set before the item loop because Shown, LookUpStock and WritePart all read it.
    onHand_ = gState.gQueryResp == 1;

    for (const std::int32_t n : items.numbers) AnswerItem(n);

    ctx_.step = 270;
    if (gState.gQueryNotes) {
        const std::vector<std::string>& notes = *gState.gQueryNotes;
        for (std::size_t k = 0; k < notes.size(); ++k) {
            Write("Notes", "NotesLine" + Decimal(static_cast<std::int64_t>(k) + 1), notes[k]);
        }
    }
    ctx_.step = 275;
    // Location 1 is marked by StartItem for every item, so its empty name appears whenever at
    // least one item was answered.
    for (std::int32_t k = 1; k <= locationCount_; ++k) {
        // Nothing in the business files names a location: the names are empty.
        if (marks_.IsMarked(k)) Write("Locations", "Name" + Decimal(k), "");
    }
    ctx_.step = 280;
    Write("Count", "PartsCount", Decimal(count));
    Write("Count", "Locations", Decimal(marks_.Count()));
    if (gState.gQueryNotes)
        Write("Count", "NotesCount",
              Decimal(static_cast<std::int64_t>(gState.gQueryNotes->size())));
}

// The count is unpacked with format "B" from the engine's FILE0 block at the given offset; only
// multi-branch runs call this.
void StockQuery::ReadLocationCount() {
    engine::cBusinessBasic& engine = lookup::DataEngine();
    const std::string block = engine.BlockReadFile("FILE0", 0, false);
    std::string code = "B";
    locationCount_ = engine.Unpack(code, block, 472);
}

StockQuery::Replacement StockQuery::LookUpReplacement(const std::string& entry,
                                                      const std::string& dataSet,
                                                      bool knownLineOnly) {
    Replacement r;
    if (entry.empty()) return r;
    r.line = GetLine(static_cast<std::int32_t>(LeadingNumber(entry.substr(0, 3))));
    if (knownLineOnly && r.line.Line == kUnknownLine) return r;
    std::string number = entry.size() > 4 ? entry.substr(4) : std::string();
    std::int32_t record = 0;
    bool orb = false;
    // record, orb and set are fresh locals for each call, so nothing GetPart does with them
    // reaches the caller's data set.
    std::string set = dataSet;
    bool partsFileOnly = false;
    r.part = GetPart(r.line.Alpha_Line, number, record, orb, set, partsFileOnly);
    r.looked = true;
    return r;
}

// An unauthorized item skips every lookup but is still written, with its part as read, zero stock,
// zero total and zero prices.
void StockQuery::AnswerItem(std::int32_t n) {
    ctx_.step = 70;
    ItemAnswer a(n, ReadQueryItem(ctx_, n, customer_, location_));
    if (!a.item.Unauthorized) {
        LookUpSupersession(a);
        LookUpStock(a);
        LookUpPrice(a);
    }
    WritePart(a);
    WriteCodes(a);
    WriteStatus(a);
}

// The substitutes of the requested part and the part that supersedes it (on a known line);
// the replacement's own substitutes, when it has any, stand for the requested part's.
void StockQuery::LookUpSupersession(ItemAnswer& a) {
    QueryItem& item = a.item;
    ctx_.step = 80;
    std::string z = "Z";
    std::string s = "S";
    std::int32_t lineNumber = item.Line.Line;
    a.supersession = GetSupersession(lineNumber, item.PartNumber, z);
    // The line number is reloaded from the item so the "S" call starts from the item's line,
    // whatever the "Z" call did with the variable.
    lineNumber = item.Line.Line;
    const std::string entry = GetSupersession(lineNumber, item.PartNumber, s);
    // kept is taken again after both lookups, so it holds the part number as it stands after them.
    a.kept = item.PartNumber;

    ctx_.step = 90;
    // The replacement is searched only in the dealer's own location's data set, and only for a
    // line that names one.
    a.replacement = LookUpReplacement(entry, Decimal(location_), true);
    if (a.replacement.looked) {
        std::int32_t line = a.replacement.line.Line;
        std::string number = a.replacement.part.Part_Number;
        std::string text = GetSupersession(line, number, z);
        if (!text.empty()) a.supersession = text;
    }
}

// What is available here: the requested part's stock; short of the quantity (or in mode 1)
// the replacement's added, and still short the alternates' total instead.
void StockQuery::LookUpStock(ItemAnswer& a) {
    QueryItem& item = a.item;
    const clsParts& requested = item.Part;
    ctx_.step = 100;
    if (requested.Record_Number > 0) a.available = WholeUnits(requested.Quantity_On_Hand);
    if (requested.Quantity_On_Hand < Currency::FromUnits(item.Quantity) || onHand_) {
        ctx_.step = 110;
        // The replacement counts only when the substitutes text is non-empty and the replacement
        // was found on file.
        if (!a.supersession.empty() && a.replacement.looked &&
            a.replacement.part.Record_Number > 0) {
            a.answering = &a.replacement.part;
            a.answeringLine = &a.replacement.line;
            a.available += WholeUnits(a.replacement.part.Quantity_On_Hand);
            a.alternate = true;
        }
        if (a.available < item.Quantity) {
            ctx_.step = 120;
            std::int32_t lineNumberArg = item.Line.Line;
            std::int32_t quantity = item.Quantity;
            std::int32_t record = requested.Record_Number;
            const Alternates alternates =
                GetDbAlternates(item.MfgCode, lineNumberArg, item.PartNumber, quantity, record);
            // Only alternates actually found change the answer; their line stays whatever answered
            // before.
            if (alternates.count != 0) {
                a.alternatePart = alternates.altPart;
                a.answering = &a.alternatePart;
                a.available = alternates.altTotal;
                a.alternate = true;
                std::int32_t line = a.alternatePart.Line;
                std::string number = a.alternatePart.Part_Number;
                std::string z = "Z";
                std::string text = GetSupersession(line, number, z);
                if (!text.empty()) a.supersession = text;
            }
        }
    }
    // Negative stock is answered as 0, so the comparisons in WritePart and StockStatus never see a
    // negative count.
    if (a.available < 0) a.available = 0;
}

// A part found nowhere and answered by no other is named as asked; a part found anywhere is
// priced from the part that answers.
void StockQuery::LookUpPrice(ItemAnswer& a) {
    clsParts& requested = a.item.Part;
    ctx_.step = 130;
    // Gives a part found nowhere a readable number and description, which WritePart writes through
    // answering (still pointing at the requested part).
    if (requested.Record_Number == 0 && !a.alternate) {
        requested.Part_Number = a.item.PartNumber;
        requested.Description = "Part Not Found";
    }
    // A price is looked up only when the requested part is on file. A part answered solely by
    // alternates keeps retail and cost at 0. The unit cost, level and bump outputs are not used.
    if (requested.Record_Number != 0) {
        ctx_.step = 140;
        Currency unitCost;
        std::int32_t level = 0;
        float bump = 0;
        GetPrice(*a.answering, *a.answeringLine, customer_, a.retail, a.cost, unitCost, level,
                 bump);
    }
}

// The part, its price and its stock here, then at the other locations.
void StockQuery::WritePart(ItemAnswer& a) {
    const std::string& section = a.section;
    const clsParts& requested = a.item.Part;
    ctx_.step = 150;
    const bool onFile = requested.Record_Number != 0;
    // An on-file requested part is named by its dashed number and description even when another
    // part answers for it.
    Write(section, "PartNumber", onFile ? requested.Part_w_Dash : a.answering->Part_Number);
    Write(section, "PartDesc", onFile ? requested.Description : a.answering->Description);
    Write(section, "QueryQty", Decimal(a.item.Quantity));
    Write(section, "Retail", Amount(a.retail));
    Write(section, "Cost", Amount(a.cost));
    // Skipped at zero retail to avoid a division by zero. For example, retail 10.00 and cost 7.50
    // give 250*100/1000 rounded = 25 (percent).
    if (a.retail != Currency{}) {
        Write(section, "PartDiscount",
              Decimal(pf::RoundQuotientHalfAway((a.retail - a.cost).Raw(), 100, a.retail.Raw())));
    }
    Write(section, "Quantity" + Decimal(location_), Decimal(Shown(a.available, a.item.Quantity)));
    marks_.StartItem();

    if (!a.item.Unauthorized) {
        ctx_.step = 160;
        marks_.Mark(location_);
        a.total = a.available;
        // Other locations are searched only when short or in mode 1, and only on multi-branch
        // runs; total stays 0 for an unauthorized item.
        if ((a.available < a.item.Quantity || onHand_) && gState.gMultiBranch) {
            a.total += OtherLocations(a.item, section, a.kept);
        }
    }
}

// Every code describes the answering part and its line except CustPartNum, which repeats the
// number kept from the request.
void StockQuery::WriteCodes(const ItemAnswer& a) {
    const std::string& section = a.section;
    const clsParts& answering = *a.answering;
    ctx_.step = 200;
    Write(section, "MfgCode", a.item.MfgCode);
    Write(section, "CustomerManufacturerCode", a.answeringLine->Alpha_Line);
    Write(section, "CustPartNum", a.kept);
    Write(section, "UnitOfMeasure", UnitOfMeasureText(answering.Unit_of_Measure));
    if (a.alternate) {
        Write(section, "AlternateManufacturerCode1", a.answeringLine->Alpha_Line);
        Write(section, "AlternateManufacturerCodeCount", "1");
        Write(section, "AlternatePartReason1", "SUPERCEDED");
        Write(section, "AlternatePartReasonCount", "1");
        Write(section, "AlternatePartNumber1", answering.Part_Number);
        Write(section, "AlternatePartNumCount", "1");
    }
    // The condition reads the answering part's freight, while the amount written is the requested
    // part's.
    if (answering.F_Freight_Resale > Currency{}) {
        Write(section, "AdditionalItemCharge1", Amount(a.item.Part.F_Freight_Resale));
        Write(section, "AdditionalItemChargeDescription1", "Factory Freight");
        Write(section, "AdditionalChargeDescriptionCount", "1");
    }
}

// The status is chosen from the total over all locations, so stock elsewhere can make an item
// Available.
void StockQuery::WriteStatus(const ItemAnswer& a) {
    const std::string& section = a.section;
    const bool unauthorized = a.item.Unauthorized;
    ctx_.step = 220;
    StatusFacts facts;
    facts.unauthorized = unauthorized;
    facts.total = a.total;
    facts.requested = a.item.Quantity;
    facts.recordNumber = a.answering->Record_Number;
    facts.orderCode = a.answering->Order_Code;
    facts.backOrdered = a.answering->Qty_Back_Ordered;
    facts.onOrder = a.answering->Quantity_On_Order;
    const ItemStatus status = StockStatus(facts);
    std::string memo;
    // StockStatus returns the same unauthorized line as its message, so that text appears both as
    // StatusMessage and as ItemMemo.
    if (unauthorized) {
        Write(section, "StatusCode", "-1");
        memo = kUnauthorizedLine;
    }
    if (!status.message.empty()) Write(section, "StatusMessage", status.message);
    if (!status.counter.empty()) BumpStatistic(status.counter);

    ctx_.step = 230;
    // The package count is capped at 1: a package quantity of 12 is written as 1 and 0 stays 0.
    Write(section, "PackageCount",
          Decimal(std::min<std::int32_t>(a.item.Part.Package_Quantity, 1)));
    Write(section, "ItemMemo", memo);
}

// Searches each location except the dealer's own, whose quantity WritePart has already written. It
// adds the part's stock there (parts file only) and, for any line, the stock of its "S"
// replacement in that data set. Each location's capped quantity is written and counted in the
// marks.
std::int64_t StockQuery::OtherLocations(QueryItem& item, const std::string& section,
                                        const std::string& kept) {
    std::int64_t sum = 0;
    std::string& number = item.PartNumber;
    for (std::int32_t k = 1; k <= locationCount_; ++k) {
        if (k == location_) continue;
        ctx_.step = 170;
        std::int64_t here = 0;
        std::string dataSet = Decimal(k);
        std::int32_t record = 0;
        bool orb = false;
        bool partsFileOnly = true;
        const clsParts there =
            GetPart(item.Line.Alpha_Line, number, record, orb, dataSet, partsFileOnly);
        // number aliases item.PartNumber, so this restores the requested number after GetPart,
        // before the "S" lookup and the next location.
        number = kept;

        ctx_.step = 180;
        std::int32_t lineNumber = item.Line.Line;
        std::string s = "S";
        const std::string entry = GetSupersession(lineNumber, number, s);
        const Replacement replacement = LookUpReplacement(entry, dataSet, false);
        if (replacement.looked && replacement.part.Record_Number > 0) {
            here += WholeUnits(replacement.part.Quantity_On_Hand);
        }
        if (there.Record_Number > 0) here += WholeUnits(there.Quantity_On_Hand);

        ctx_.step = 190;
        sum += here;
        Write(section, "Quantity" + Decimal(k), Decimal(Shown(here, item.Quantity)));
        marks_.CountLocation(k);
    }
    return sum;
}

}  // namespace

void AnswerStockQuery(RequestContext& ctx) { StockQuery(ctx).Run(); }

// The date is zero-padded to eight digits but the time fields are not, so 9 hours, 5 minutes and 3
// seconds read "9:5:3".
std::string QueryDateTime(const std::tm& local) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d%02d%02d %d:%d:%d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// Checks run in priority order: enough stock wins over every other state except unauthorized. A
// negative record number reads as "Special Order Only". For example, total 3, requested 5, record
// 10, back-ordered 0 and on order 2 give "On-Order, Awaiting Delivery" with counter Item1-4. When
// no check applies, both texts are empty, and WriteStatus writes and counts nothing.
ItemStatus StockStatus(const StatusFacts& facts) {
    if (facts.unauthorized) return {kUnauthorizedLine, ""};
    if (facts.total >= facts.requested) return {"Available", "Item1-3"};
    if (facts.recordNumber < 1 || facts.orderCode == "Z") {
        return {facts.recordNumber == 0 ? "Part Not Found" : "Special Order Only", "Item1-6"};
    }
    if (facts.backOrdered > 0) return {"Factory Back-Ordered", "Item1-5"};
    if (facts.onOrder > 0) return {"On-Order, Awaiting Delivery", "Item1-4"};
    return {};
}

// Starts each item's count at 1 for location 1, which is always marked; marks from earlier items
// are kept.
void LocationMarks::StartItem() {
    count_ = 1;
    Mark(1);
}

// Negative numbers are ignored, and the vector grows on demand: Mark(5) on two entries widens it
// to six.
void LocationMarks::Mark(std::int32_t k) {
    if (k < 0) return;
    const auto at = static_cast<std::size_t>(k);
    if (at >= marked_.size()) marked_.resize(at + 1, false);
    marked_[at] = true;
}

void LocationMarks::CountLocation(std::int32_t k) {
    Mark(k);
    ++count_;
}

// Numbers never marked, including any beyond the vector, read as unmarked.
bool LocationMarks::IsMarked(std::int32_t k) const {
    return k >= 0 && static_cast<std::size_t>(k) < marked_.size() &&
           marked_[static_cast<std::size_t>(k)];
}

// At or below the cut, items 1 to POItemCount are answered without reading the sections. Above it,
// only sections that exist and are numbered no higher than POItemCount count. For example,
// POITEMS1, POITEMS3 and poitems3 give numbers 1 and 3, with count 2.
RequestItems ItemsToAnswer(const std::string& value, std::string_view requestBytes) {
    RequestItems items;
    const std::int32_t count = WholeRequestNumber(value);
    if (count <= kItemCountCut) {
        items.count = count;
        for (std::int32_t n = 1; n <= count; ++n) items.numbers.push_back(n);
        return items;
    }
    // Section names as the request's reads match them: any case, blanks around trimmed. A
    // section named twice is read as its first one: answered once. No more are answered than
    // the cut's count would have, the lowest numbers first; the list is trimmed to them as it
    // grows, so a request of a million sections holds no more than twice the cut.
    auto keepLowest = [&] {
        std::sort(items.numbers.begin(), items.numbers.end());
        items.numbers.erase(std::unique(items.numbers.begin(), items.numbers.end()),
                            items.numbers.end());
        if (items.numbers.size() > static_cast<std::size_t>(kItemCountCut))
            items.numbers.resize(static_cast<std::size_t>(kItemCountCut));
    };
    pf::ini::ForEachLine(requestBytes, [&](std::string_view text, std::string_view) {
        std::string name;
        if (pf::ini::HeaderName(text, name)) {
            const std::optional<std::int32_t> n = ItemSectionNumber(name);
            if (n && *n <= count) {
                items.numbers.push_back(*n);
                if (items.numbers.size() >= 2 * static_cast<std::size_t>(kItemCountCut))
                    keepLowest();
            }
        }
        return true;
    });
    keepLowest();
    items.count = static_cast<std::int32_t>(items.numbers.size());
    return items;
}

// Accepts the prefix in any case, followed by one to ten digits without a leading zero. For
// example, "poItems12" gives 12, while "POITEMS012" and "POITEMS" give nothing. Ten digits cannot
// overflow the 64-bit sum; Int32Of takes the final range.
std::optional<std::int32_t> ItemSectionNumber(std::string_view section) {
    static constexpr std::string_view kPrefix = "POITEMS";
    if (section.size() <= kPrefix.size() || section.size() > kPrefix.size() + 10)
        return std::nullopt;
    if (UpperCase(section.substr(0, kPrefix.size())) != kPrefix) return std::nullopt;
    const std::string_view digits = section.substr(kPrefix.size());
    if (digits.front() == '0') return std::nullopt;
    std::int64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return pf::Int32Of(n);
}

}  // namespace zel::processor
