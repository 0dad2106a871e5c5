#pragma once
// The names of the functions the handheld's library exports for the desktop: the one list
// that the library declares and defines its exports from (cebridge/Exports.h) and that the
// desktop calls them by, so that a name the two sides spell differently cannot build.
// Names are case-sensitive; the host finds an export by its exact name.
//
// Each list is an X-macro: X(name) for each export. exportname::<name> is the name as the
// desktop sends it, a UTF-16 view of the identifier.

#include <string_view>

// clang-format off
// The seventeen that every handheld's library has.
#define CEBRIDGE_SINGLE_EXPORT_NAMES(X)                                                   \
    X(ReadContactOidsList) X(ReadContactByOid) X(WriteContact) X(DeleteContactByOid)       \
    X(ReadTaskOidsList) X(ReadTaskByOid) X(WriteTask) X(DeleteTaskByOid)                   \
    X(ReadAppOidsList) X(ReadAppByOid) X(WriteApp) X(DeleteAppByOid)                       \
    X(SetNotesPath) X(ReadNotesOidList) X(ReadNoteByOid) X(WriteNote) X(DeleteNoteByOid)

// The batch reads (cebridge/BatchReads.cpp): the input is the OIDs as text joined by
// commas, the reply one "root" document of the record elements the single reads give, in
// input order.
#define CEBRIDGE_BATCH_EXPORT_NAMES(X) \
    X(ReadContactsByOids) X(ReadTasksByOids) X(ReadAppsByOids) X(ReadNotesByOids)

// The batch writes (cebridge/BatchWrites.cpp): the input is one "root" document of the
// record elements the single writes take, the reply a status and an OID per record handled
// (cebridge/BatchWriteResults.h). WriteTasks also deletes, per element, the task its "Oid"
// names first.
#define CEBRIDGE_BATCH_WRITE_EXPORT_NAMES(X) X(WriteContacts) X(WriteTasks) X(WriteApps)

// Every export of the library.
#define CEBRIDGE_EXPORT_NAMES(X) \
    CEBRIDGE_SINGLE_EXPORT_NAMES(X) CEBRIDGE_BATCH_EXPORT_NAMES(X) CEBRIDGE_BATCH_WRITE_EXPORT_NAMES(X)
// clang-format on

namespace exportname {

// u"" joined to the identifier's text makes the literal UTF-16: exportname::WriteTask is
// u"WriteTask".
#define CEBRIDGE_EXPORT_NAME_VIEW(name) inline constexpr std::u16string_view name = u"" #name;
CEBRIDGE_EXPORT_NAMES(CEBRIDGE_EXPORT_NAME_VIEW)
#undef CEBRIDGE_EXPORT_NAME_VIEW

}  // namespace exportname
