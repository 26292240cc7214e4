// The selector's text to the port every pin operation uses: exactly "$3BC"
// names the port at $3BC, exactly "$378" the one at $378, and any other text
// the one at $278, through PortOfText and through the pin control as the
// window hands the text over.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Pins.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static lpt::TPinControl pins;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::uint8_t expected = text == "$3BC" ? lpt::LPT1 : text == "$378" ? lpt::LPT2 : lpt::LPT3;
    if (lpt::PortOfText(text) != expected)
        std::abort();
    pins.SetSelectorText(text);
    if (pins.CurrentPort() != expected)
        std::abort();
    return 0;
}
