// The device library of a handheld that has only the seventeen exports: the build's own
// functions, with a table that names no batch call, so that its host refuses those as it
// refuses any name a library does not offer.

#include "cebridge/Exports.h"
#include "platform/device/RemoteExports.h"

CE_REMOTE_EXPORTS(CEBRIDGE_SINGLE_EXPORT_NAMES(CE_REMOTE_EXPORT))
