// Writes that carry the hash of the item they go over, through a served handheld: for every
// kind, single and batch, a write based on a read of an item that has changed or gone since
// is refused and changes nothing, and one based on the item as it is goes ahead.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ServedHandheld.h"
#include "StoreSeed.h"
#include "cebridge/BatchWriteResults.h"
#include "cebridge/xml/ItemHash.h"
#include "common/Status.h"
#include "common/Utf.h"

namespace {

struct Kind {
    int folder;
    const char* property;
    std::u16string element;
    std::u16string text;  // the element of `property`
    const char16_t* write;
    const char16_t* batch;
    const char16_t* read;
    const char16_t* list;
};
const Kind kKinds[] = {
    {poom::kFolderContacts, "FirstName", u"contact", u"FirstName", u"WriteContact",
     u"WriteContacts", u"ReadContactByOid", u"ReadContactOidsList"},
    {poom::kFolderTasks, "Subject", u"task", u"Subject", u"WriteTask", u"WriteTasks",
     u"ReadTaskByOid", u"ReadTaskOidsList"},
    {poom::kFolderCalendar, "Subject", u"appointment", u"Subject", u"WriteApp", u"WriteApps",
     u"ReadAppByOid", u"ReadAppOidsList"},
};

class WriteChecks : public ServedHandheld {
protected:
    std::u16string read(const Kind& kind, common::Oid oid) {
        return replyText(call(kind.read, common::formatOid(oid)));
    }
    std::size_t count(const Kind& kind) {
        const std::u16string list = replyText(call(kind.list));
        std::size_t items = 0;
        for (std::size_t at = list.find(u"<Oid>"); at != std::u16string::npos;
             at = list.find(u"<Oid>", at + 1)) {
            ++items;
        }
        return items;
    }
    // The kind's element over `oid` with `value`, carrying `hash` as its "ReadHash".
    static std::u16string element(const Kind& kind, common::Oid oid, const std::u16string& value,
                                  const std::u16string& hash) {
        return u"<" + kind.element + u"><Oid>" + common::formatOid(oid) + u"</Oid><" + kind.text +
               u">" + value + u"</" + kind.text + u"><ReadHash>" + hash + u"</ReadHash></" +
               kind.element + u">";
    }
    // The status and the OID of a write of `document`, single or in a batch of its own.
    cebridge::BatchWriteResult write(const Kind& kind, const std::u16string& document, bool batch) {
        if (!batch) {
            handheld_process::Call reply = call(kind.write, document);
            return {reply.status, replyOid(reply).value_or(0)};
        }
        handheld_process::Call reply = call(kind.batch, u"<root>" + document + u"</root>");
        EXPECT_EQ(reply.status, common::S_OK);
        auto results = cebridge::decodeBatchWriteResults(reply.reply);
        EXPECT_TRUE(results && results->size() == 1);
        return results && !results->empty() ? results->front()
                                            : cebridge::BatchWriteResult{reply.status, 0};
    }
};

TEST_F(WriteChecks, AStaleHashStoresNothingAndAFreshOneWrites) {
    for (const Kind& kind : kKinds) {
        for (bool batch : {false, true}) {
            SCOPED_TRACE(common::utf16ToUtf8(batch ? kind.batch : kind.write));
            const common::Oid oid = seedStoreItem(
                kind.folder, [&](poom::PimItem& item) { item.SetText(kind.property, "as read"); });
            const std::u16string asRead = formatItemHash(itemMarkupHash(read(kind, oid)));
            changeStoreItem(kind.folder, oid, [&](poom::PimItem& item) {
                item.SetText(kind.property, "changed on the handheld");
            });
            const std::u16string changed = read(kind, oid);
            const std::size_t items = count(kind);

            cebridge::BatchWriteResult refused =
                write(kind, element(kind, oid, u"from the desktop", asRead), batch);
            EXPECT_EQ(refused.status, common::E_ITEM_CHANGED);
            EXPECT_EQ(refused.oid, 0);
            EXPECT_EQ(read(kind, oid), changed);
            EXPECT_EQ(count(kind), items);

            // Based on the item as it is now: written (a task as a new one in its place).
            const std::u16string asNow = formatItemHash(itemMarkupHash(changed));
            cebridge::BatchWriteResult written =
                write(kind, element(kind, oid, u"from the desktop", asNow), batch);
            EXPECT_EQ(written.status, common::S_OK);
            ASSERT_NE(written.oid, 0);
            EXPECT_NE(read(kind, written.oid).find(u"from the desktop"), std::u16string::npos);
            EXPECT_EQ(count(kind), items);

            // Deleted since the read: nothing is made in its place.
            const std::u16string beforeDelete =
                formatItemHash(itemMarkupHash(read(kind, written.oid)));
            changeStoreItem(kind.folder, written.oid, nullptr);
            EXPECT_EQ(write(kind, element(kind, written.oid, u"again", beforeDelete), batch).status,
                      common::E_ITEM_CHANGED);
            EXPECT_EQ(count(kind), items - 1);
        }
    }
}

// A "ReadHash" that is no hash is read past, as a library without the check would: the
// write goes ahead. A hash with no item to go over (OID 0) is refused.
TEST_F(WriteChecks, AHashThatIsNoHashIsReadPastAndOneWithoutAnItemIsRefused) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(common::utf16ToUtf8(kind.write));
        const common::Oid oid = seedStoreItem(
            kind.folder, [&](poom::PimItem& item) { item.SetText(kind.property, "as read"); });
        for (const char16_t* notAHash : {u"", u"xyz", u"0000000000000000", u"123456789abcdef0f"}) {
            cebridge::BatchWriteResult result =
                write(kind, element(kind, oid, u"written", notAHash), false);
            EXPECT_EQ(result.status, common::S_OK) << common::utf16ToUtf8(notAHash);
        }
        EXPECT_EQ(write(kind, element(kind, 0, u"new", u"00000000000000ab"), false).status,
                  common::E_ITEM_CHANGED);
    }
}

}  // namespace
