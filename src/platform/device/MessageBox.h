#pragma once
// The handheld's message box. Nobody sits at the emulated handheld, so the box is printed
// on its console as one line and is dismissed at once; the caller goes on as if the person
// had pressed OK.

#include <string_view>

namespace device {

// Prints "[caption] text" on the handheld's console.
void MessageBox(std::u16string_view text, std::u16string_view caption);

}  // namespace device
