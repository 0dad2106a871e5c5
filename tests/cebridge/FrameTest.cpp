// What every export shares, seen from the desktop: statuses without input, replies of
// empty stores and unknown OIDs, and input that is not what it should be.

#include <gtest/gtest.h>

#include "ServedHandheld.h"

namespace {

class Frame : public ServedHandheld {};

TEST_F(Frame, FunctionsThatNeedInputAnswerOneWithoutIt) {
    for (const char16_t* function :
         {u"ReadContactByOid", u"WriteContact", u"DeleteContactByOid", u"ReadTaskByOid",
          u"WriteTask", u"DeleteTaskByOid", u"ReadAppByOid", u"WriteApp", u"DeleteAppByOid",
          u"ReadNoteByOid", u"WriteNote", u"DeleteNoteByOid"}) {
        handheld_process::Call reply = call(function);
        EXPECT_EQ(reply.status, common::S_FALSE) << common::utf16ToUtf8(function);
        EXPECT_TRUE(reply.reply.empty()) << common::utf16ToUtf8(function);
    }
}

TEST_F(Frame, EmptyStoresAndUnknownOidsGiveBareElements) {
    for (const char16_t* function :
         {u"ReadContactOidsList", u"ReadTaskOidsList", u"ReadAppOidsList"}) {
        handheld_process::Call reply = call(function);
        EXPECT_EQ(reply.status, common::S_OK);
        EXPECT_EQ(replyText(reply), u"<root/>") << common::utf16ToUtf8(function);
    }
    const std::u16string tooLong(249, u'1');  // "[Oid]=" and this overflow 255 characters
    const struct {
        const char16_t* function;
        std::u16string_view bare;
    } reads[] = {{u"ReadContactByOid", u"<contact/>"},
                 {u"ReadTaskByOid", u"<task/>"},
                 {u"ReadAppByOid", u"<appointment/>"},
                 {u"ReadNoteByOid", u"<note/>"}};
    for (const auto& read : reads) {
        for (std::u16string_view oid : {std::u16string_view(u"12345"), std::u16string_view(u"x"),
                                        std::u16string_view(tooLong)}) {
            handheld_process::Call reply = call(read.function, oid);
            EXPECT_EQ(reply.status, common::S_OK);
            EXPECT_EQ(replyText(reply), read.bare) << common::utf16ToUtf8(read.function);
        }
    }
    for (const char16_t* function :
         {u"DeleteContactByOid", u"DeleteTaskByOid", u"DeleteAppByOid", u"DeleteNoteByOid"}) {
        handheld_process::Call reply = call(function, u"12345");
        EXPECT_EQ(reply.status, common::S_OK) << common::utf16ToUtf8(function);
        EXPECT_TRUE(reply.reply.empty());
    }
}

TEST_F(Frame, InputIsReadOnlyWithinItsByteCount) {
    // No terminator, and an odd byte count: the text is "1" and then nothing.
    for (const char16_t* function : {u"ReadTaskByOid", u"ReadNoteByOid", u"DeleteAppByOid"}) {
        handheld_process::Call reply = callBytes(function, {'1', 0, '2'});
        EXPECT_EQ(reply.status, common::S_OK) << common::utf16ToUtf8(function);
    }
    EXPECT_EQ(replyText(callBytes(u"ReadTaskByOid", {'7', 0})), u"<task/>");
}

TEST_F(Frame, CommandLineReachesTheServedHandheldAfterInit) {
    rapi::CeRapiUninit();  // the host serves one desktop at a time
    handheld_process::Finished result =
        handheld_process::run({"--device", address_, "call", "ReadContactOidsList"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, "status 0x00000000\n<root/>\n");
}

}  // namespace
