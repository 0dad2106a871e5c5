// Connecting to a served handheld, reading its name and the place of its device library,
// and calling exports there.

#include <string>
#include <vector>

#include "LinkedHandheld.h"
#include "common/Status.h"
#include "common/Utf.h"
#include "platform/device/FileSystem.h"
#include "platform/device/host/InstalledLibraries.h"

namespace {

using common::S_OK;

// Sits under CurrentUser, and its value "dll_path" names the folder of the device library.
// makeHandheld leaves this key in place, since a test below asserts that deleting it succeeds.
constexpr const char* kSyncKey = "Software\\Quillery Sync";

void setRegistryText(win::RootKey root, const char* key, const char* value,
                     const std::string& text) {
    // With true a missing key is created: the name test deletes "Ident" and then writes through
    // here again.
    device::registry().openKey(root, key, true)->writeString(value, text);
}

// Puts the scripted library at \Program Files\Sync\cebridge.dll beside the handheld's own.
void installScriptedInProgramFiles() {
    // The parent folder has to exist before its child. A failed ASSERT here leaves only this
    // helper, so the calling test would run on without the library.
    ASSERT_EQ(device::createDirectory(u"\\Program Files"), 0u);
    ASSERT_EQ(device::createDirectory(u"\\Program Files\\Sync"), 0u);
    device::host::installLibrary(SCRIPTED_DEVICE_LIBRARY, u"\\Program Files\\Sync\\cebridge.dll");
}

using DeviceLinkTest = LinkedHandheld;

TEST_F(DeviceLinkTest, NothingListeningFailsTheConnectionAndSaysSo) {
    EXPECT_FALSE(link.ConnectDevice());
    EXPECT_EQ(reporting.log, std::vector<std::string>{"Connection failed..."});
    EXPECT_TRUE(reporting.messages.empty());
    // The failed attempt is ended: once a handheld listens, the next attempt succeeds.
    makeHandheld();
    serve();
    EXPECT_TRUE(link.ConnectDevice());
}

TEST_F(DeviceLinkTest, ConnectsAndCallsTheInstalledLibrary) {
    makeHandheld(DeviceLibrary::Built, {"--name", "Ann's PDA"});
    serve();
    ASSERT_TRUE(link.ConnectDevice());
    EXPECT_EQ(link.deviceName(), "Ann's PDA");
    // No "dll_path" has been set by this test, so this is the default place.
    EXPECT_EQ(link.deviceLibraryPath(), u"\\SDMMC\\cebridge.dll");
    EXPECT_TRUE(reporting.log.empty());
    EXPECT_TRUE(reporting.messages.empty());

    DeviceReply list = link.InvokeDevice(u"ReadTaskOidsList");
    EXPECT_EQ(list.status, S_OK);
    EXPECT_EQ(common::decodeWireText(list.bytes), u"<root/>");
    // The reply is UTF-16 with a terminator: 7 characters of 2 bytes plus 2 bytes make 16. The
    // decoded text above no longer holds the terminator.
    EXPECT_EQ(list.bytes.size(), 2 * 7 + 2u);

    // After the end of the connection no call reaches the handheld any more.
    link.DisconnectDevice();
    EXPECT_FALSE(link.InvokeDevice(u"ReadTaskOidsList").succeeded());
    ASSERT_TRUE(link.ConnectDevice());
    EXPECT_TRUE(link.InvokeDevice(u"ReadTaskOidsList").succeeded());
}

TEST_F(DeviceLinkTest, SendsInputWithItsTerminatorAndHandsBackStatusAndReply) {
    connectTo(DeviceLibrary::Scripted);
    // 0x12345 is positive, so a sign test on the status would take it for success. The bytes must
    // still come back beside a status that is not zero.
    script("ReadTaskByOid", 0x12345, std::vector<std::uint8_t>{1, 2, 3});

    DeviceReply reply = link.InvokeDevice(u"ReadTaskByOid", u"0123456789");
    EXPECT_EQ(reply.status, 0x12345);
    EXPECT_FALSE(reply.succeeded());
    EXPECT_EQ(reply.bytes, (std::vector<std::uint8_t>{1, 2, 3}));

    link.InvokeDevice(u"ReadTaskOidsList");
    link.InvokeDevice(u"SetNotesPath", u"");
    // Each entry is the export, the input size in bytes and the input text. Ten characters give 2
    // * 10 + 2 = 22; a call without input sends 0 bytes, while an empty text still sends its
    // 2-byte terminator.
    EXPECT_EQ(calls(), (std::vector<std::string>{"ReadTaskByOid 22 0123456789",
                                                 "ReadTaskOidsList 0 ", "SetNotesPath 2 "}));
}

TEST_F(DeviceLinkTest, OnlyStatusZeroIsSuccess) {
    connectTo(DeviceLibrary::Scripted);
    // S_FALSE and 3 are not negative, so the usual HRESULT test would pass them; succeeded() must
    // refuse them as it does E_FAIL.
    for (common::HRESULT status : {common::S_FALSE, 3, common::E_FAIL}) {
        script("DeleteTaskByOid", status);
        EXPECT_FALSE(link.InvokeDevice(u"DeleteTaskByOid", u"1").succeeded()) << status;
    }
    script("DeleteTaskByOid", S_OK);
    EXPECT_TRUE(link.InvokeDevice(u"DeleteTaskByOid", u"1").succeeded());
}

TEST_F(DeviceLinkTest, ALibraryFolderInTheRegistryIsWhereTheLibraryIsCalled) {
    makeHandheld();
    installScriptedInProgramFiles();
    // Must be written before ConnectDevice, which reads the folder while connecting. The value has
    // no trailing backslash; the link adds the separator and the file name.
    setRegistryText(win::RootKey::CurrentUser, kSyncKey, "dll_path", "\\Program Files\\Sync");
    serve();
    ASSERT_TRUE(link.ConnectDevice());
    EXPECT_EQ(link.deviceLibraryPath(), u"\\Program Files\\Sync\\cebridge.dll");

    // Only the scripted library logs its calls; the handheld's own would answer "<root/>".
    DeviceReply reply = link.InvokeDevice(u"ReadAppOidsList");
    EXPECT_TRUE(reply.succeeded());
    // An export that was given no script answers with success and no bytes.
    EXPECT_TRUE(reply.bytes.empty());
    EXPECT_EQ(calls(), std::vector<std::string>{"ReadAppOidsList 0 "});
}

TEST_F(DeviceLinkTest, APathReadOnceStaysWhenALaterHandheldNamesNone) {
    makeHandheld();
    installScriptedInProgramFiles();
    setRegistryText(win::RootKey::CurrentUser, kSyncKey, "dll_path", "\\Program Files\\Sync");
    serve();
    ASSERT_TRUE(link.ConnectDevice());
    link.DisconnectDevice();

    // Only the value goes and the key stays, so the next connection shows no message box, unlike
    // the test where the whole key is missing.
    ASSERT_TRUE(device::registry()
                    .openKey(win::RootKey::CurrentUser, kSyncKey, false)
                    ->deleteValue("dll_path"));
    ASSERT_TRUE(link.ConnectDevice());
    // The folder comes from the first connection: the same link object keeps it through
    // DisconnectDevice and a second ConnectDevice.
    EXPECT_EQ(link.deviceLibraryPath(), u"\\Program Files\\Sync\\cebridge.dll");
    EXPECT_TRUE(reporting.messages.empty());

    // A link that never read a folder looks in the default place.
    link.DisconnectDevice();
    DeviceLink fresh(reporting, reporting);
    ASSERT_TRUE(fresh.ConnectDevice());
    EXPECT_EQ(fresh.deviceLibraryPath(), u"\\SDMMC\\cebridge.dll");
    EXPECT_EQ(common::decodeWireText(fresh.InvokeDevice(u"ReadAppOidsList").bytes), u"<root/>");
    fresh.DisconnectDevice();
}

TEST_F(DeviceLinkTest, AMissingSyncKeyShowsTheSystemTextAndKeepsThePath) {
    makeHandheld(DeviceLibrary::Built, {"--name", "Ann's PDA"});
    // Removed before connecting, so the link finds no key to open. That costs one message box, yet
    // the connection stands and calls go to the default library.
    ASSERT_TRUE(device::registry().deleteKey(win::RootKey::CurrentUser, kSyncKey));
    serve();
    ASSERT_TRUE(link.ConnectDevice());
    const win::RecordedMessage box{"LError", "The system cannot find the file specified.",
                                   win::MessageIcon::Information};
    EXPECT_EQ(reporting.messages, std::vector<win::RecordedMessage>{box});
    EXPECT_EQ(link.deviceName(), "Ann's PDA");
    EXPECT_EQ(link.deviceLibraryPath(), u"\\SDMMC\\cebridge.dll");
    EXPECT_TRUE(reporting.log.empty());
    EXPECT_TRUE(link.InvokeDevice(u"ReadAppOidsList").succeeded());
}

TEST_F(DeviceLinkTest, TheNameIsReadWholeOrNotAtAllAndWithoutItNothingElseIsRead) {
    makeHandheld();
    installScriptedInProgramFiles();
    serve();
    struct Case {
        const char* what;
        std::optional<std::string> name;  // none: no "Ident" key at all
        std::string expectedName;
        std::u16string expectedPath;
    };
    const std::u16string programFiles = u"\\Program Files\\Sync\\cebridge.dll";
    const std::u16string standard = u"\\SDMMC\\cebridge.dll";
    // The path column tells a failed name read from an empty name. 99 characters and the
    // terminator fill 100 places; 100 characters would need 101, so the name stays empty and
    // "dll_path" is not read, leaving the standard path. An empty name that was read still lets
    // the folder be read.
    const Case cases[] = {
        {"99 characters fill the buffer with the terminator", std::string(99, 'n'),
         std::string(99, 'n'), programFiles},
        {"100 characters do not fit", std::string(100, 'n'), "", standard},
        {"text beyond ASCII", "Télé 電話", "Télé 電話", programFiles},
        {"an empty name", "", "", programFiles},
        {"no identity key", std::nullopt, "", standard},
    };
    for (const Case& c : cases) {
        // Drops the name left by the row before, so that the row without a name really has no key.
        device::registry().deleteKey(win::RootKey::LocalMachine, "Ident");
        if (c.name) {
            setRegistryText(win::RootKey::LocalMachine, "Ident", "Name", *c.name);
        }
        // Set in every row, so a standard path can only mean that reading stopped at the name.
        setRegistryText(win::RootKey::CurrentUser, kSyncKey, "dll_path", "\\Program Files\\Sync");
        // A new link for each row, because a link keeps a folder it once read: the first row's
        // path would otherwise show up in the second.
        DeviceLink fresh(reporting, reporting);
        ASSERT_TRUE(fresh.ConnectDevice()) << c.what;
        EXPECT_EQ(fresh.deviceName(), c.expectedName) << c.what;
        EXPECT_EQ(fresh.deviceLibraryPath(), c.expectedPath) << c.what;
        fresh.DisconnectDevice();
    }
    // A missing "Ident" key is passed over in silence, whereas a missing sync key shows a box.
    EXPECT_TRUE(reporting.messages.empty());
}

TEST_F(DeviceLinkTest, ReportsTheSystemTextOfAFailedCallAsOneLine) {
    connectTo();
    DeviceReply missing = link.InvokeDevice(u"NoSuchExport");
    // The connection itself works; only the lookup of the export fails, and the Win32 code 127
    // arrives wrapped as 0x8007007F.
    EXPECT_EQ(missing.status, common::HRESULT_FROM_WIN32(common::ERROR_PROC_NOT_FOUND));
    link.ReportDeviceError(missing.status);
    // A bare Win32 code gets its system text just as the wrapped one above does.
    link.ReportDeviceError(common::ERROR_PATH_NOT_FOUND);
    // No system text exists for this value, so the line falls back to the code in hexadecimal. The
    // cast is needed because the literal is beyond the range of a signed 32-bit number.
    link.ReportDeviceError(static_cast<common::HRESULT>(0x8123ABCDu));
    EXPECT_EQ(reporting.log, (std::vector<std::string>{
                                 "The specified procedure could not be found.",
                                 "The system cannot find the path specified.",
                                 "Unknown error 0x8123ABCD",
                             }));
}

}  // namespace
