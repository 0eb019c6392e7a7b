// What must hold for any store and limit made from bytes: the engines that
// take block steps give what the step loop gives.
#pragma once

#include <string>
#include <string_view>

namespace tmsim::test {

// Empty when the property holds, else what differed.
std::string checkEnginesAgree(std::string_view bytes);

}  // namespace tmsim::test
