#pragma once
// Where the converter library lies: the folder of the library registered for either of
// the converter's two classes.

#include <string>

#include "platform/win/Registry.h"

namespace richink {

// The class keys under HKEY_CLASSES_ROOT, in the order they are tried. Each names the
// library in its default value.
inline constexpr const char* kConverterClassKeys[] = {
    "\\CLSID\\{06A4E7A1-BB47-11d0-8427-00AA00B51CC2}\\InProcServer32",
    "\\CLSID\\{122CC07F-3333-42aa-9ABC-6BAE729A4C85}\\InprocServer32",
};

// The folder of the library of the first class key that names one, without a trailing
// separator; empty when neither does. Keys are opened, never created; a default value that
// is not a string counts as missing. Throws win::RegistryError when the hive cannot be read.
std::string FindConverterFolder(win::Registry& registry);

}  // namespace richink
