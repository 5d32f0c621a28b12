#pragma once
// Test support: order lines for an export, with every price and quantity field but the ordered
// quantity left at zero.
#include <cstdint>
#include <string>

#include "processor/answers/web_task.h"

namespace zel::processor::testing {

inline void AddLine(WebTask& order, std::int32_t number, const std::string& line,
                    const std::string& part, std::int32_t quantity,
                    const std::string& comment = "") {
    const std::int16_t no = 0;
    const std::int32_t zero = 0;
    order.AddItem(number, line, part, quantity, records::Currency{}, no, no, no, no, no, no, no, no,
                  no, no, no, no, no, no, no, no, "", zero, records::Currency{}, comment, "");
}

}  // namespace zel::processor::testing
