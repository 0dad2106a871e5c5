// The functions of the device library that the desktop may call through the host: the
// exports of Exports.h and nothing else.

#include "cebridge/Exports.h"
#include "platform/device/RemoteExports.h"

CE_REMOTE_EXPORTS(CEBRIDGE_EXPORT_NAMES(CE_REMOTE_EXPORT))
